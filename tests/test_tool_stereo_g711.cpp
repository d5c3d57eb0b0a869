// Stereo G.711 from the tool (one party a channel): each channel is coded by
// its own codec object, so it holds the code bytes of that channel coded
// alone; the library's reader and FFmpeg read the file back alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "riff_builder.h"
#include "test_support.h"
#include "wav_fixture.h"

namespace {

using namespace zv::test;

Bytes Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the command's own exit code, or -1 when it did not exit normally, for example when a
// signal ended it, so a crash can match neither the 0 nor the 2 the tests expect.
int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two different parties: a rising tone on the left, noise on the right.
Bytes StereoSpeechLike(size_t frames) {
    Bytes pcm;
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        // The phase falls back to zero every 4000 frames, half a second at 8000 Hz, and the tone
        // climbs again from there.
        const auto left = static_cast<int16_t>(8000.0 * std::sin(0.0005 * double(i) * double(i % 4000)));
        noise = noise * 1103515245u + 12345u;
        // The upper 16 bits, 0 to 65535, shift down to -32768 to 32767, so the noise covers the
        // full sample range and the cast loses nothing.
        const auto right = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) - 32768);
        PutLe16(pcm, static_cast<uint16_t>(left));
        PutLe16(pcm, static_cast<uint16_t>(right));
    }
    return pcm;
}

Bytes Channel(const Bytes& stereo16, size_t channel) {
    Bytes mono;
    // A stereo frame is four bytes: channel 1 starts at byte 2 and takes bytes 2, 3, 6, 7 and so
    // on.
    for (size_t i = channel * 2; i + 1 < stereo16.size(); i += 4) mono.insert(mono.end(), {stereo16[i], stereo16[i + 1]});
    return mono;
}

class StereoG711 : public ::testing::TestWithParam<const char*> {};

TEST_P(StereoG711, EachChannelIsCodedAloneAndReadsBack) {
    const std::string codec = GetParam();
    const Bytes pcm = StereoSpeechLike(8000 * 3 + 77);
    const std::string source = WriteTemp("stereo_" + codec + ".wav", WaveFile(PcmFormat(8000, 2, 16), pcm));
    const std::string coded = TempDir() + "/stereo_" + codec + "_coded.wav";
    ASSERT_EQ(Shell(std::string(ZV_TOOL) + " encode " + source + " -o " + coded + " --codec " + codec + " --channels 2"), 0);

    WavFixture file = WavParts(Slurp(coded));
    ASSERT_EQ(file.record()->nChannels, 2);
    // One code byte stands for each 16-bit sample: 24077 frames are 96308 bytes of PCM and 48154
    // bytes of codes.
    ASSERT_EQ(file.data.size(), pcm.size() / 2);
    for (size_t c = 0; c < 2; ++c) {
        // Both passes reuse the same file names, which works because the coded bytes are read into
        // memory before the next pass overwrites them.
        const std::string mono = WriteTemp("mono_" + codec + ".wav", WaveFile(PcmFormat(8000, 1, 16), Channel(pcm, c)));
        const std::string monoCoded = TempDir() + "/mono_" + codec + "_coded.wav";
        ASSERT_EQ(Shell(std::string(ZV_TOOL) + " encode " + mono + " -o " + monoCoded + " --codec " + codec), 0);
        const Bytes alone = WavParts(Slurp(monoCoded)).data;
        Bytes interleaved;
        // Codes alternate by channel, so every second byte from c on is that channel's stream.
        for (size_t i = c; i < file.data.size(); i += 2) interleaved.push_back(file.data[i]);
        EXPECT_EQ(interleaved, alone) << "channel " << c;
    }

    const std::string ours = TempDir() + "/stereo_" + codec + "_ours.raw";
    const std::string ffmpeg = TempDir() + "/stereo_" + codec + "_ffmpeg.raw";
    ASSERT_EQ(Shell(std::string(ZV_TOOL) + " decode " + coded + " -o " + ours), 0);
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + coded + " -f s16le " + ffmpeg), 0);
    EXPECT_EQ(Slurp(ours), Slurp(ffmpeg));
}

INSTANTIATE_TEST_SUITE_P(Companding, StereoG711, ::testing::Values("alaw", "ulaw"));

TEST(StereoG711, G726StaysMono) {
    const std::string source = WriteTemp("stereo_g726.wav", WaveFile(PcmFormat(8000, 2, 16), StereoSpeechLike(800)));
    // Exactly 2 is required, so a tool that crashes or cannot be started does not pass as a
    // refusal.
    EXPECT_EQ(Shell(std::string(ZV_TOOL) + " encode " + source + " -o " + TempDir() + "/x.wav --codec g726-32 --channels 2"),
              2);
}

}  // namespace
