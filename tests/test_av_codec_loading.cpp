// libavcodec serves only the AAC encoder: it is loaded by the first AAC
// encoder open, and a system without it still decodes and encodes every
// other codec, while AAC encoding fails cleanly and the tool names the
// missing library. The tool's M4A files need libavformat alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "riff_builder.h"
#include "test_support.h"
#include "zidovave/zidovave.h"

namespace {

using namespace zv::test;

// Linux lists the path of each mapped file in this text, so a library counts as loaded once its
// name occurs in it. The match is a plain substring: "libavcodec.so" also finds a name with a
// version after it. An unreadable map gives an empty text and so false.
bool ProcessMaps(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text(std::istreambuf_iterator<char>(maps), {});
    return text.find(library) != std::string::npos;
}

// Opens an AAC encoder for 16000 Hz mono; true when Open succeeded.
bool OpenAacEncoder() {
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_AAC, ORN_AUDIO_VERSION);
    if (codec == nullptr) return false;
    WAVEFORMATEX pcm = PcmFormat(16000, 1, 16);
    // Starting from the PCM record keeps rate and channels equal on both sides; the lines below
    // replace just the fields that describe the coding. 3000 bytes per second are 24000 bit/s.
    WAVEFORMATEX aac = PcmFormat(16000, 1, 16);
    aac.wFormatTag = 16711;
    aac.nAvgBytesPerSec = 3000;
    aac.nBlockAlign = 1;
    aac.wBitsPerSample = 0;
    // The result is kept before the codec is released; Close and the release also run after a
    // failed Open.
    const bool opened = codec->Open(&pcm, &aac) == 1;
    codec->Close();
    OrnAudioRelease(codec, AUDIO_CODEC_AAC, ORN_AUDIO_VERSION);
    return opened;
}

struct ToolRun {
    // Exit code of the command, or -1 when it did not exit normally.
    int status;
    std::string err;
};

// The shell applies the leading assignment to the tool's process alone, so this test process keeps
// its own library path. Every call overwrites the same stderr file, so runs must not overlap.
ToolRun Tool(const std::string& environment, const std::string& args) {
    const std::string err = TempDir() + "/av_loading_stderr";
    const std::string command = environment + " " + ZV_TOOL + " " + args + " >/dev/null 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    // system() returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256
    // and is unpacked to 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
}

// Mapped libraries belong to the whole process, so the absence check must precede the encoder
// open. The other tests here encode in child processes and leave this map alone.
TEST(AvCodecLoading, LoadedByTheFirstAacEncoderOpenOnly) {
    const std::string speech = WriteTemp("av_loading.wav", WaveFile(PcmFormat(8000, 1, 16), Bytes(16000, 0)));
    void* reader = nullptr;
    ASSERT_EQ(KtAudioOpenA(speech.c_str(), 1, 16000, 16, &reader), 1);
    KtAudioClose(reader);
    EXPECT_FALSE(ProcessMaps("libavcodec.so"));
    ASSERT_TRUE(OpenAacEncoder());
    EXPECT_TRUE(ProcessMaps("libavcodec.so"));
}

TEST(AvCodecLoading, WithoutTheLibraryAacEncodingFailsAndTheRestWorks) {
    const std::string speech = WriteTemp("av_missing.wav", WaveFile(PcmFormat(8000, 1, 16), Bytes(32000, 0)));
    // The dynamic loader searches this directory before the system's default ones.
    const std::string without = std::string("LD_LIBRARY_PATH=") + ZV_STUB_AVCODEC_DIR;
    const std::string out = TempDir() + "/av_missing_out.wav";

    const ToolRun aac = Tool(without, "encode " + speech + " -o " + out + " --codec aac");
    EXPECT_EQ(aac.status, 1) << aac.err;
    // The trailing dot demands a file name with a version, not just the library's name.
    EXPECT_NE(aac.err.find("libavcodec.so."), std::string::npos) << aac.err;
    EXPECT_NE(aac.err.find("Debian package libavcodec"), std::string::npos) << aac.err;

    for (const char* codec : {"g726-32", "ima", "msadpcm", "alaw", "pcm"}) {
        const ToolRun other = Tool(without, "encode " + speech + " -o " + out + " --codec " + codec);
        EXPECT_EQ(other.status, 0) << codec << ": " << other.err;
        // Reading the file back under the same environment covers the opening side too.
        EXPECT_EQ(Tool(without, "info " + out).status, 0) << codec;
    }
    // The same command with the library present encodes.
    EXPECT_EQ(Tool("", "encode " + speech + " -o " + out + " --codec aac").status, 0);
}

// Both runs share input, codec and environment; the output's extension alone differs, which ties
// the failure to the M4A container rather than to AAC encoding.
TEST(AvCodecLoading, WithoutLibavformatM4aFailsAndAdtsIsWritten) {
    const std::string speech = WriteTemp("av_m4a.wav", WaveFile(PcmFormat(8000, 1, 16), Bytes(32000, 0)));
    const std::string without = std::string("LD_LIBRARY_PATH=") + ZV_STUB_AVFORMAT_DIR;
    const ToolRun m4a = Tool(without, "encode " + speech + " -o " + TempDir() + "/x.m4a --codec aac");
    EXPECT_EQ(m4a.status, 1) << m4a.err;
    EXPECT_NE(m4a.err.find("Debian package libavformat"), std::string::npos) << m4a.err;
    const ToolRun adts = Tool(without, "encode " + speech + " -o " + TempDir() + "/x.aac --codec aac");
    EXPECT_EQ(adts.status, 0) << adts.err;
}

}  // namespace
