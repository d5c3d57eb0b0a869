// The zidovave tool run as a user runs it: subcommands on recordings built
// here, the files they write read back through the library's reader, every
// error path with its message and exit status.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "process_reads.h"
#include "riff_builder.h"
#include "test_support.h"

namespace zv::test {
namespace {

// Result of one run of the tool. The status is the exit status, or -1 when the process started for
// the run did not exit normally, so tests that expect 0, 1 or 2 fail on a run that broke off. As a
// shell stands between test and tool, a tool killed by a signal can also show up as a status above
// 128. Both texts are complete, because they are read after the run has ended.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Reads to the end of the input. A file that cannot be opened gives an empty string and no error,
// so a test whose comparison could hold for two empty results needs a size check beside it. On a
// FIFO the call blocks until a writer has opened and closed it, which the FIFO test relies on.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes SlurpBytes(const std::string& path) {
    // The range constructor converts each char to uint8_t modulo 256, so bytes from 0x80 up keep
    // their value where char is signed.
    const std::string s = Slurp(path);
    return Bytes(s.begin(), s.end());
}

// Runs the tool with the arguments (already quoted where needed).
ToolRun Tool(const std::string& args) {
    // The names are the same in each call: a run truncates what the previous one left, and the
    // texts are copied into the result before returning. Two runs sharing a temporary folder must
    // therefore not overlap.
    const std::string out = TempDir() + "/stdout", err = TempDir() + "/stderr";
    // The shell splits this line, so neither the arguments nor the temporary folder's path may
    // hold a space or shell character unless it is quoted. Standard input is /dev/null: a command
    // that turns to it finds the end at once instead of waiting on the terminal of whoever runs
    // the tests.
    const std::string command = std::string(ZV_TOOL) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

// The embedded sample: 6 s of speech, 8000 Hz 16-bit mono.
Bytes Speech() { return SlurpBytes(std::string(ZV_FIXTURES_DIR) + "/../../tools/sample/speech_8k.raw"); }

// The static is initialised at the first call, so the recording is written once per process and
// later calls return the same path. Tests share that file and must not write to it; those that
// need a damaged or exposed recording make their own copy, as CutRecording does.
std::string SpeechWav() {
    static const std::string path = WriteTemp("speech.wav", WaveFile(PcmFormat(8000, 1, 16), Speech()));
    return path;
}

// A sine of `hz` at half scale in every channel, interleaved 16-bit.
Bytes Sine(uint32_t rate, uint16_t channels, double seconds, double hz) {
    Bytes pcm;
    // The product is cut to whole frames: 44100 Hz for 0.5 s gives 22050 frames, which is 88200
    // bytes in stereo.
    const auto frames = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < frames; ++i) {
        // The peak of 16384 stays well inside the 16-bit range, so the cast cannot overflow. The
        // second cast, to unsigned, keeps the bit pattern of negative samples for PutLe16.
        const auto s = static_cast<int16_t>(16384 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
        for (uint16_t c = 0; c < channels; ++c) PutLe16(pcm, static_cast<uint16_t>(s));
    }
    return pcm;
}

// All a codec object of the library makes of the coded bytes, decoded in
// one buffer as far as it takes them.
Bytes CodecDecoding(AudioCodecType type, WAVEFORMATEX coded, WAVEFORMATEX pcm, const Bytes& stream, size_t skip = 0) {
    // Gives the tests a reference that does not pass through the tool. Each failure on the way (no
    // codec object, Open not 1, Decode not 0) ends in an empty result, so the caller checks the
    // size before comparing. The records come by value because Open may rewrite the ones it is
    // handed, as the PCM codec does.
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    Bytes out;
    if (codec == nullptr) return out;
    if (codec->Open(&coded, &pcm) == 1) {
        // `skip` drops the bytes before the first frame, such as the 6 or 9 bytes of an AMR file's
        // magic. The destination of 8 MiB holds about 262 s of 16-bit mono at 16000 Hz, far more
        // than the fixtures decoded here need.
        Bytes src(stream.begin() + static_cast<long>(skip), stream.end()), dst(8 << 20);
        ACMSTREAMHEADER h = StreamHeader(src.data(), static_cast<uint32_t>(src.size()), dst.data(),
                                         static_cast<uint32_t>(dst.size()));
        // Decode answers 0 for success where Open answers 1. The buffer is larger than the audio,
        // so the used length in the header decides how much of it counts.
        if (codec->Decode(&h) == 0) out.assign(dst.begin(), dst.begin() + h.cbDstLengthUsed);
        codec->Close();
    }
    // Release takes the same type and version as the create call, and is reached whether or not
    // Open succeeded.
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
    return out;
}

// Text chunks of a PNG file by keyword.
std::map<std::string, std::string> PngTexts(const Bytes& png) {
    std::map<std::string, std::string> texts;
    // A PNG file starts with an 8-byte signature. Each chunk after it has a 4-byte length, a
    // 4-byte type, n bytes of data and a 4-byte checksum, so a chunk takes 12 + n bytes and fewer
    // than 12 remaining bytes cannot hold one. The checksums are not verified here.
    for (size_t at = 8; at + 12 <= png.size();) {
        // The first byte is widened to unsigned before the shift by 24, since a value of 0x80 or
        // more would not fit a signed int there.
        const uint32_t n = (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        // A length that runs past the end stops the walk before the body is copied; the texts
        // found up to then are still returned.
        if (at + 12 + n > png.size()) break;
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "tEXt") {
            const std::string body(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + n));
            // A tEXt body is the keyword, one zero byte and the text. A body without the zero has
            // no keyword to file it under and is skipped.
            const size_t zero = body.find('\0');
            if (zero != std::string::npos) texts[body.substr(0, zero)] = body.substr(zero + 1);
        }
        at += 12 + n;
    }
    return texts;
}

// What the library's own reader delivers for the file at that shape, from `startMs` on.
Bytes ReaderPcm(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits, int32_t startMs = 0) {
    // The reference for what the tool's decode should write: the same library reader, asked
    // directly for the same shape. A file that does not open gives an empty result, so tests that
    // compare against this also check that the audio is not empty.
    void* reader = nullptr;
    if (KtAudioOpenA(path.c_str(), channels, rate, bits, &reader) != 1) return {};
    if (startMs != 0) KtAudioSeekToTime(reader, startMs);
    Bytes pcm, buffer(65536);
    uint32_t n = 0;
    // The loop ends on a return other than 1 as well as on a read of zero bytes, which marks the
    // end of the audio. Each read may fill only part of the buffer, hence the append by n.
    while (KtAudioReadData(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &n) == 1 && n > 0) {
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n);
    }
    KtAudioClose(reader);
    return pcm;
}

// What ReadWav finds. A chunk that does not occur leaves its member zero or empty. `extra` holds
// what follows the 18 bytes of WAVEFORMATEX in the "fmt " chunk.
struct WavParts {
    WAVEFORMATEX format{};
    Bytes extra;
    Bytes data;
};

// Walks the chunks of a RIFF/WAVE file written by the tool.
WavParts ReadWav(const std::string& path) {
    // The checks of the frame are EXPECTs, so the walk goes on after a wrong one and a failing
    // test shows all that differs. Only a file under 12 bytes returns early, because the indexing
    // below would leave the buffer.
    const Bytes file = SlurpBytes(path);
    WavParts wav;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12) return wav;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WAVE");
    // The RIFF size counts what follows the first 8 bytes. A WAV written as a stream carries
    // 0xFFFFFFFF here and would fail this check, so ReadWav is meant for outputs whose sizes were
    // filled in.
    EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t{file[7]} << 24), file.size() - 8);
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (uint32_t{file[at + 7]} << 24);
        // The body is clipped to the bytes that are there, so a chunk that declares more than the
        // file holds is still read within bounds.
        const size_t body = at + 8, n = std::min<size_t>(size, file.size() - body);
        const std::string id(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
        if (id == "fmt ") {
            // A "fmt " chunk may be 16 bytes long, without cbSize. Copying the smaller of the two
            // sizes into the zeroed record then leaves cbSize at 0.
            std::memcpy(&wav.format, &file[body], std::min<size_t>(n, sizeof(wav.format)));
            if (n > sizeof(WAVEFORMATEX)) wav.extra.assign(file.begin() + static_cast<long>(body + 18), file.begin() + static_cast<long>(body + n));
        } else if (id == "data") {
            wav.data.assign(file.begin() + static_cast<long>(body), file.begin() + static_cast<long>(body + n));
        }
        // RIFF chunks start at even offsets: a body of 5 bytes is followed by one pad byte, so the
        // walk advances by 6.
        at = body + n + (n & 1);
    }
    return wav;
}

// Best SNR of `decoded` against `reference` over delays up to 4096 samples.
double AlignedSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    // A codec delays its output by an amount that depends on the codec, so reference[i] is
    // compared with decoded[i + delay] for each delay from 0 to 4095 and the best ratio wins. Only
    // the overlap counts. An exact match at some delay gives INFINITY, which is what the "pcm"
    // case demands; an empty decoding gives -INFINITY and fails any bound.
    double best = -INFINITY;
    for (size_t delay = 0; delay < 4096 && delay < decoded.size(); delay += 1) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < reference.size() && i + delay < decoded.size(); ++i) {
            const double d = static_cast<double>(reference[i]) - decoded[i + delay];
            signal += static_cast<double>(reference[i]) * reference[i];
            noise += d * d;
        }
        best = std::max(best, noise == 0 ? INFINITY : 10 * std::log10(signal / noise));
    }
    return best;
}

// Needs begin < end. An empty range divides zero by zero, and the resulting NaN fails the ordered
// comparisons the tests make with it.
double Rms(const std::vector<int16_t>& s, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Names are sorted because readdir promises no order and the tests compare against literal lists.
// Names starting with a dot are kept, so a leftover temporary file such as ".out.wav.…" is seen. A
// folder that cannot be opened looks the same as an empty one.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ToolHelp, EveryCommandExplainsItselfAndTheToolTellsItsVersion) {
    // The empty command asks for the help of the tool as a whole. The others carry their trailing
    // space, so the same string serves both to build the command line and to build the expected
    // usage line.
    for (const std::string command : {"", "info ", "decode ", "encode ", "denoise ", "spectrogram "}) {
        const ToolRun run = Tool(command + "--help");
        EXPECT_EQ(run.status, 0) << command;
        // Searching backwards from position 0 can match only at the start, so this means "begins
        // with". It is used the same way throughout these tests.
        EXPECT_EQ(run.out.rfind("usage: zidovave " + command, 0), 0u) << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
    EXPECT_NE(Tool("encode --help").out.find("g726-40"), std::string::npos);
    const ToolRun version = Tool("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "zidovave 1.0\n");
}

TEST(ToolInfo, JsonTellsDurationStartTimeAndKttzRecord) {
    Bytes start;
    // Eight 16-bit words: year, month, day of the week, day, hour, minute, second and millisecond.
    // The third word, 3, has no place in the printed time, so a reader that mixed up the words
    // would print a wrong day.
    for (uint16_t v : {2026, 12, 3, 23, 15, 4, 5, 678}) PutLe16(start, v);
    Bytes kttz(KTTZ_RECORD_SIZE);
    // The values step by 7 and wrap at 256, so neighbouring bytes differ and a hex dump that is
    // shifted, swapped or cut short does not match.
    for (size_t i = 0; i < kttz.size(); ++i) kttz[i] = static_cast<uint8_t>(i * 7);
    const Bytes data(16000 * 3 / 2, 0x11);  // 1.5 s
    // The INFO list stands before the "fmt " chunk here, so the records must be found wherever in
    // the file they come. The 24000 data bytes at 16000 bytes a second make the 1500 ms expected
    // below.
    const std::string tagged = WriteTemp(
        "tagged.wav", Container("RIFF", "WAVE",
                                {Container("LIST", "INFO", {Chunk("ORN ", start), Chunk("KTTZ", kttz)}),
                                 Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true)), Chunk("data", data)}));
    const std::string adpcm = FixturePath("acm/msadpcm_sox_stereo.wav");

    const ToolRun run = Tool("info --json " + tagged + " " + adpcm);
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so the order of the keys, the use of null for absent values
    // and one line per file in the order given are all fixed by this test. Changing any of them
    // changes what scripts read.
    EXPECT_EQ(run.out,
              "{\"file\":\"" + tagged +
                  "\",\"container\":\"RIFF/WAVE\",\"format\":{\"tag\":1,\"name\":\"PCM\",\"rate\":8000,\"channels\":1,"
                  "\"bits\":16,\"block_align\":2},\"duration_ms\":1500,\"start_time\":\"2026-12-23T15:04:05.678\","
                  "\"kttz\":true,\"data_bytes\":24000,\"truncated\":null}\n"
                  "{\"file\":\"" + adpcm +
                  "\",\"container\":\"RIFF/WAVE\",\"format\":{\"tag\":2,\"name\":\"MS ADPCM\",\"rate\":8000,"
                  "\"channels\":2,\"bits\":4,\"block_align\":512},\"duration_ms\":1000,\"start_time\":null,"
                  "\"kttz\":false,\"data_bytes\":8192,\"truncated\":null}\n");

    std::string hex;
    for (const uint8_t b : kttz) {
        char two[3];
        std::snprintf(two, sizeof(two), "%02x", b);
        hex += two;
    }
    EXPECT_NE(Tool("info --json --kttz " + tagged).out.find("\"kttz_hex\":\"" + hex + "\""), std::string::npos);
    const ToolRun text = Tool("info --kttz " + tagged);
    EXPECT_NE(text.out.find("start time  2026-12-23T15:04:05.678"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("KTTZ        " + hex), std::string::npos) << text.out;
}

TEST(ToolDecode, WritesTheReadersPcmInTheShapeAsked) {
    const std::string in = FixturePath("acm/msadpcm_sox_stereo.wav");
    const std::string out = TempDir() + "/decoded.wav";
    const ToolRun run = Tool("decode " + in + " -o " + out + " --rate 16000 --channels 1 --bits 8 -q");
    ASSERT_EQ(run.status, 0) << run.err;
    const WavParts wav = ReadWav(out);
    EXPECT_EQ(wav.format.wFormatTag, 1);
    EXPECT_EQ(wav.format.nSamplesPerSec, 16000u);
    EXPECT_EQ(wav.format.nChannels, 1);
    EXPECT_EQ(wav.format.wBitsPerSample, 8);
    EXPECT_EQ(wav.format.nBlockAlign, 1);
    // The tool must hand on the reader's samples unchanged. The size check after it rules out that
    // both sides are empty: one second at 16000 Hz in 8-bit mono is about 16000 bytes.
    EXPECT_EQ(wav.data, ReaderPcm(in, 1, 16000, 8));
    EXPECT_GT(wav.data.size(), 15000u);

    // A stretch from 250 ms, 500 ms long, as raw PCM on standard output.
    const ToolRun part = Tool("decode " + in + " --start 250 --length 500 -o -");
    ASSERT_EQ(part.status, 0) << part.err;
    // Without shape options decode keeps the source's shape, here 8000 Hz, stereo, 16-bit. That is
    // 32 bytes a millisecond, so the 500 ms asked for are the 16000 bytes compared. The reference
    // seeks to 250 ms and reads to the end, and its beginning is what counts.
    const Bytes all = ReaderPcm(in, 2, 8000, 16, 250);
    ASSERT_GE(all.size(), 16000u);
    EXPECT_EQ(Bytes(part.out.begin(), part.out.end()), Bytes(all.begin(), all.begin() + 16000));

    // Read back by the library's reader, the output is what was written.
    EXPECT_EQ(ReaderPcm(out, 1, 16000, 8), wav.data);

    // Cleaned on the way: the same shape and length as without.
    const std::string cleaned = TempDir() + "/decoded_clean.wav";
    const ToolRun denoised = Tool("decode " + in + " -o " + cleaned + " --rate 16000 --channels 1 --bits 8 --denoise");
    ASSERT_EQ(denoised.status, 0) << denoised.err;
    const WavParts clean = ReadWav(cleaned);
    EXPECT_EQ(clean.format.nSamplesPerSec, 16000u);
    EXPECT_EQ(clean.format.wBitsPerSample, 8);
    EXPECT_EQ(clean.data.size(), wav.data.size());
    // Without this the test would also pass if --denoise were accepted and ignored, since the
    // shape and the length are the same either way.
    EXPECT_NE(clean.data, wav.data);
}

// One row per codec name. The four G.726 rates share tag 100 and differ in bits per sample, the
// bit rate divided by 8000 samples: 16 kbit/s gives 2 and 40 kbit/s gives 5. A minSnrDb of
// INFINITY asks for bit-exact audio, NAN switches to a comparison of levels.
struct CodecCase {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    double minSnrDb;  // of the decoded audio against the input; NAN: not a waveform coder
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// CodecCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CodecCase& s, std::ostream* os) { *os << s.name; }

class ToolEncode : public ::testing::TestWithParam<CodecCase> {};

// A round trip through two runs of the tool: the speech is encoded, the header of the result is
// checked, and the decoding of that file is measured against the speech. The codec's name is part
// of both file names, so the cases do not overwrite each other's files.
TEST_P(ToolEncode, WritesAWavTheReaderDecodesBack) {
    const CodecCase& c = GetParam();
    const std::string coded = TempDir() + "/coded_" + c.name + ".wav";
    const std::string back = TempDir() + "/back_" + c.name + ".wav";
    const ToolRun encode = Tool("encode " + SpeechWav() + " -o " + coded + " --codec " + c.name);
    ASSERT_EQ(encode.status, 0) << encode.err;
    const WavParts wav = ReadWav(coded);
    EXPECT_EQ(wav.format.wFormatTag, c.tag);
    EXPECT_EQ(wav.format.wBitsPerSample, c.bits);
    EXPECT_EQ(wav.format.nSamplesPerSec, 8000u);

    const ToolRun decode = Tool("decode " + coded + " -o " + back);
    ASSERT_EQ(decode.status, 0) << decode.err;
    const std::vector<int16_t> reference = Samples16(Speech());
    const std::vector<int16_t> decoded = Samples16(ReadWav(back).data);
    // Whole blocks and frames: at most one AAC frame (and its priming) more.
    EXPECT_GE(decoded.size(), reference.size());
    EXPECT_LE(decoded.size(), reference.size() + 2048);
    // NAN has to be asked for with isnan: it compares false with everything, so passing it on as a
    // bound would fail whatever the audio was like.
    if (std::isnan(c.minSnrDb)) {
        // A perceptual coder keeps the level of the speech, not its waveform.
        const double ratio = Rms(decoded, 0, decoded.size()) / Rms(reference, 0, reference.size());
        // Between half and twice the level is a window of about 6 dB to either side. It catches
        // silence, noise bursts and wrong scaling without judging the waveform.
        EXPECT_GT(ratio, 0.5);
        EXPECT_LT(ratio, 2.0);
    } else {
        EXPECT_GE(AlignedSnrDb(reference, decoded), c.minSnrDb);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, ToolEncode,
                         ::testing::Values(CodecCase{"pcm", 1, 16, INFINITY}, CodecCase{"ima", 17, 4, 15},
                                           CodecCase{"msadpcm", 2, 4, 15}, CodecCase{"alaw", 6, 8, 30},
                                           CodecCase{"ulaw", 7, 8, 30}, CodecCase{"g726-16", 100, 2, 8},
                                           CodecCase{"g726-24", 100, 3, 12}, CodecCase{"g726-32", 100, 4, 18},
                                           CodecCase{"g726-40", 100, 5, 22}, CodecCase{"aac", 16711, 16, NAN}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows letters, digits and underscores in the names of
                             // parameterised tests, so "g726-16" becomes "g726_16".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ToolEncode, AdtsWithoutContainerAndTheBitRateAsked) {
    const std::string adts = TempDir() + "/speech.aac";
    const ToolRun run = Tool("encode " + SpeechWav() + " -o " + adts + " --codec aac --adts --bitrate 24000");
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes bytes = SlurpBytes(adts);
    // An ADTS header without checksum is 7 bytes, so more than that means at least some payload
    // follows.
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes[0], 0xFF);
    // The mask keeps the last four bits of the 12-bit sync word, which are ones, and the two layer
    // bits, which are zero in ADTS. The bit for the MPEG version and the one for "no checksum" are
    // left out, as either value is valid.
    EXPECT_EQ(bytes[1] & 0xF6, 0xF0);
    // 6.09 s at 24 kbit/s, within the encoder's rate control.
    const double kbits = bytes.size() * 8 / 6.09 / 1000;
    // At exactly 24 kbit/s the 6.09 s would take 18270 bytes. The bounds accept roughly 12180 to
    // 24360, which is narrow enough to notice a --bitrate that was ignored in favour of a much
    // higher or lower rate.
    EXPECT_GT(kbits, 16);
    EXPECT_LT(kbits, 32);
}

// For a run with status 0 the message must be the whole of standard error, and an empty one means
// the tool stays silent. For a refusal it need only occur in the output, and rate and channels are
// not looked at.
struct ConversionCase {
    const char* input;  // "stereo44k", "mono16k" or "mono8k"
    const char* args;
    int status;
    const char* message;  // the whole of standard error
    uint32_t rate;        // of the WAV written
    uint16_t channels;
};

TEST(ToolEncode, SaysWhatItConvertsAndTakesTheShapeAsked) {
    // The keys are the names used in the table's first column. `at` throws on a name that is not
    // here, so a typing error in a row cannot pass unnoticed.
    const std::map<std::string, std::string> inputs = {
        {"stereo44k", WriteTemp("stereo44k.wav", WaveFile(PcmFormat(44100, 2, 16), Sine(44100, 2, 0.5, 440)))},
        {"mono16k", WriteTemp("mono16k.wav", WaveFile(PcmFormat(16000, 1, 16), Sine(16000, 1, 0.5, 440)))},
        {"mono8k", WriteTemp("mono8k.wav", WaveFile(PcmFormat(8000, 1, 16), Sine(8000, 1, 0.5, 440)))}};
    // The rows cover who decides on the shape. The codec forces one (44100 Hz stereo becomes 8000
    // Hz stereo for alaw, 16000 Hz becomes 8000 Hz for g726-32), the user asks for one ("as
    // asked"), nothing has to change (no message), or the user asks for one the codec does not
    // take (status 2). With -q a forced conversion still happens but is not announced.
    const ConversionCase cases[] = {
        {"stereo44k", "--codec alaw", 0,
         "$IN (44100 Hz stereo) is encoded as 8000 Hz stereo: alaw takes 1 or 2 channels at 8000 Hz only\n", 8000, 2},
        {"mono16k", "--codec g726-32", 0,
         "$IN (16000 Hz mono) is encoded as 8000 Hz mono: g726-32 takes 8000 Hz mono only\n", 8000, 1},
        {"stereo44k", "--codec ulaw -q", 0, "", 8000, 2},
        {"mono8k", "--codec alaw", 0, "", 8000, 1},
        {"stereo44k", "--codec ima", 0, "", 44100, 2},
        {"stereo44k", "--codec ima --rate 16000 --channels 1", 0,
         "$IN (44100 Hz stereo) is encoded as 16000 Hz mono: as asked\n", 16000, 1},
        {"mono8k", "--codec msadpcm --channels 2", 0, "$IN (8000 Hz mono) is encoded as 8000 Hz stereo: as asked\n",
         8000, 2},
        {"mono16k", "--codec pcm --rate 22050", 0, "$IN (16000 Hz mono) is encoded as 22050 Hz mono: as asked\n", 22050,
         1},
        {"stereo44k", "--codec aac --rate 24000 --channels 1", 0,
         "$IN (44100 Hz stereo) is encoded as 24000 Hz mono: as asked\n", 24000, 1},
        {"mono8k", "--codec alaw --rate 16000", 2, "alaw takes 1 or 2 channels at 8000 Hz only", 0, 0},
        {"mono8k", "--codec g726-16 --channels 2", 2, "g726-16 takes 8000 Hz mono only", 0, 0},
        {"mono8k", "--codec aac --rate 17000", 2, "aac takes 1 or 2 channels at 7350, 8000, 11025", 0, 0},
        {"mono8k", "--codec ima --channels 3", 2, "--channels takes a whole number from 1 to 2", 0, 0},
    };
    for (const ConversionCase& c : cases) {
        const std::string in = inputs.at(c.input), out = TempDir() + "/converted.wav";
        // All rows write to the same name. Removing it first keeps a run that wrote nothing from
        // being judged by the file of the row before.
        std::remove(out.c_str());
        const ToolRun run = Tool("encode " + in + " -o " + out + " " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        std::string message = c.message;
        // The table leaves out the tool's name prefix and the path, which is not known until the
        // run. Only a message that starts with $IN is expanded; refusals are searched for as they
        // stand.
        if (message.rfind("$IN", 0) == 0) message = "zidovave: " + in + message.substr(3);
        if (c.status == 0) {
            EXPECT_EQ(run.err, message) << c.input << " " << c.args;
            const WavParts wav = ReadWav(out);
            EXPECT_EQ(wav.format.nSamplesPerSec, c.rate) << c.args;
            EXPECT_EQ(wav.format.nChannels, c.channels) << c.args;
        } else {
            EXPECT_NE(run.err.find(message), std::string::npos) << c.args << ": " << run.err;
        }
    }
}

TEST(ToolDenoise, LowersSteadyNoiseAndKeepsTheShape) {
    // Speech under steady white noise, 16-bit and 8-bit at 8000 Hz.
    std::vector<int16_t> speech = Samples16(Speech());
    // A fixed seed gives the same noise in each run, so the measured reduction does not vary. The
    // unsigned arithmetic wraps modulo 2^32 by definition.
    uint32_t seed = 12345;
    for (int16_t& s : speech) {
        seed = seed * 1664525u + 1013904223u;
        // The top 12 bits give 0 to 4095, shifted to -2048 to 2047. The speech is halved before
        // the noise is added, so the sum stays between -18432 and 18430 and the clamp below has
        // nothing to cut.
        const int noise = static_cast<int>(seed >> 20) - 2048;
        s = static_cast<int16_t>(std::clamp(s / 2 + noise, -32768, 32767));
    }
    Bytes wide(speech.size() * 2), narrow(speech.size());
    std::memcpy(wide.data(), speech.data(), wide.size());
    // 8-bit PCM in WAV is unsigned with its middle at 128: -32768 becomes 0, 0 becomes 128 and
    // 32767 becomes 255.
    for (size_t i = 0; i < speech.size(); ++i) narrow[i] = static_cast<uint8_t>((speech[i] + 32768) >> 8);
    struct Case {
        const char* name;
        Bytes file;
        uint16_t bits;
    };
    for (const Case& c : {Case{"noisy16.wav", WaveFile(PcmFormat(8000, 1, 16), wide), 16},
                          Case{"noisy8.wav", WaveFile(PcmFormat(8000, 1, 8), narrow), 8}}) {
        const std::string in = WriteTemp(c.name, c.file), out = TempDir() + "/clean_" + c.name;
        const ToolRun run = Tool("denoise " + in + " -o " + out);
        ASSERT_EQ(run.status, 0) << run.err;
        const WavParts wav = ReadWav(out);
        EXPECT_EQ(wav.format.nSamplesPerSec, 8000u) << c.name;
        EXPECT_EQ(wav.format.wBitsPerSample, c.bits) << c.name;
        EXPECT_EQ(wav.format.nChannels, 1) << c.name;
        // Both files are read back as 16-bit whatever they hold, so one measure and one bound
        // serve the 8-bit case as well.
        const std::vector<int16_t> before = Samples16(ReaderPcm(in, 1, 8000, 16));
        const std::vector<int16_t> after = Samples16(ReaderPcm(out, 1, 8000, 16));
        ASSERT_EQ(after.size(), before.size()) << c.name;
        // The last half second of the sample is silence under the noise: at least 6 dB less of it.
        const size_t from = before.size() - 4000;
        EXPECT_LT(Rms(after, from, before.size()), Rms(before, from, before.size()) / 2) << c.name;
    }
}

TEST(ToolDenoise, KeepsTheChannelsOfAStereoRecordingApart) {
    // One party on the left, a silent line on the right.
    const Bytes speech = Speech();
    Bytes stereo;
    // Each step takes one 16-bit sample, two bytes, for the left and adds two zero bytes for the
    // right, making a stereo frame of four bytes.
    for (size_t i = 0; i + 1 < speech.size(); i += 2) stereo.insert(stereo.end(), {speech[i], speech[i + 1], 0, 0});
    const std::string in = WriteTemp("two_parties.wav", WaveFile(PcmFormat(8000, 2, 16), stereo));
    // Cleaning can be reached through two commands, and both have to treat the channels
    // separately. The second entry puts the option before the file name, which the tool accepts
    // too.
    for (const std::string command : {"denoise", "decode --denoise"}) {
        const std::string out = TempDir() + "/two_parties_clean.wav";
        const ToolRun run = Tool(command + " " + in + " -o " + out + " -q");
        ASSERT_EQ(run.status, 0) << command << ": " << run.err;
        const WavParts wav = ReadWav(out);
        EXPECT_EQ(wav.format.nChannels, 2) << command;
        const std::vector<int16_t> both = Samples16(wav.data);
        std::vector<int16_t> left, right;
        for (size_t i = 0; i + 1 < both.size(); i += 2) {
            left.push_back(both[i]);
            right.push_back(both[i + 1]);
        }
        ASSERT_EQ(left.size(), speech.size() / 2) << command;
        const double speechRms = Rms(Samples16(speech), 0, left.size());
        EXPECT_GT(Rms(left, 0, left.size()), speechRms / 4) << command;
        // The right channel went in as pure silence. If the channels were mixed before cleaning,
        // speech would appear there at a good part of its level; a thousandth is 60 dB below the
        // speech. The bound on the left makes sure that cleaning does not simply mute everything.
        EXPECT_LT(Rms(right, 0, right.size()), speechRms / 1000) << command;
    }
}

// One MPEG audio file with the line `info` prints for it. rate and channels are the stream's own
// shape, which decode must keep when no other is asked for.
struct MpegCase {
    const char* file;
    const char* format;  // as `info` shows it
    uint32_t rate;
    uint16_t channels;
};

class ToolMpeg : public ::testing::TestWithParam<MpegCase> {};

void PrintTo(const MpegCase& c, std::ostream* os) { *os << c.file; }

TEST_P(ToolMpeg, InfoTellsTheStreamAndDecodeKeepsItsFormat) {
    const MpegCase& c = GetParam();
    const std::string in = FixturePath(std::string("mpa/") + c.file);
    const ToolRun info = Tool("info " + in);
    ASSERT_EQ(info.status, 0) << info.err;
    // The label and the final line feed are part of the search text, so the format must fill its
    // line exactly; extra words at the end would fail.
    EXPECT_NE(info.out.find(std::string("  format      ") + c.format + "\n"), std::string::npos) << info.out;

    const std::string out = TempDir() + "/mpeg_decoded.wav";
    const ToolRun decode = Tool("decode " + in + " -o " + out);
    ASSERT_EQ(decode.status, 0) << decode.err;
    const WavParts wav = ReadWav(out);
    EXPECT_EQ(wav.format.nSamplesPerSec, c.rate);
    EXPECT_EQ(wav.format.nChannels, c.channels);
    EXPECT_EQ(wav.data, ReaderPcm(in, c.channels, c.rate, 16));
    EXPECT_GT(wav.data.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ToolMpeg,
    ::testing::Values(
        MpegCase{"l3_cbr_44k_stereo.mp3", "MPEG-1 layer III, 44100 Hz, 2 channels, 128 kbit/s, header Info", 44100, 2},
        MpegCase{"l3_vbr_44k_stereo.mp3", "MPEG-1 layer III, 44100 Hz, 2 channels, VBR, header Xing", 44100, 2},
        MpegCase{"l3_22k_mono.mp3", "MPEG-2 layer III, 22050 Hz, 1 channel, 32 kbit/s, header none", 22050, 1},
        MpegCase{"l3_8k_mono.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000, 1},
        MpegCase{"l2_44k_stereo.mp2", "MPEG-1 layer II, 44100 Hz, 2 channels, 192 kbit/s, header none", 44100, 2},
        MpegCase{"l2_24k_mono.mp2", "MPEG-2 layer II, 24000 Hz, 1 channel, 64 kbit/s, header none", 24000, 1},
        // Short files: one to three frames, with a tag after them or a frame cut off by the end.
        MpegCase{"l3_8k_one_frame.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000, 1},
        MpegCase{"l3_8k_one_frame_tag.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000, 1},
        MpegCase{"l3_8k_two_frames_tag.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000,
                 1},
        MpegCase{"l3_8k_frame_cut.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000, 1},
        MpegCase{"l3_8k_two_frames_cut.mp3", "MPEG-2.5 layer III, 8000 Hz, 1 channel, 16 kbit/s, header none", 8000,
                 1},
        MpegCase{"l2_44k_frame_cut.mp2", "MPEG-1 layer II, 44100 Hz, 2 channels, 192 kbit/s, header none", 44100, 2},
        MpegCase{"l3_damaged_two_frames.mp3", "MPEG-2 layer III, 22050 Hz, 1 channel, 32 kbit/s, header none", 22050,
                 1}),
    [](const ::testing::TestParamInfo<MpegCase>& info) {
        std::string name = info.param.file;
        // The dot before the extension is not allowed in a test name: "l3_22k_mono.mp3" becomes
        // "l3_22k_mono_mp3".
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Opening an MPEG file indexes its frames, one pass over the file: `info`
// reads it once, `decode` twice (the index and the decoding), whatever the
// shape asked, as its frame headers tell the source's shape before it opens
// (a third pass would be a second index). The margin covers the blocks read
// around seeks to the tags at the end and back.
TEST(ToolMpeg, InfoReadsTheFileOnceAndDecodeTwice) {
    Bytes minutes;
    const Bytes piece = SlurpBytes(FixturePath("mpa/l3_8k_mono.mp3"));
    // MPEG frames can be strung together by joining files. A thousand copies make the file large
    // enough that reads of fixed size, such as shared libraries or probing the start, weigh little
    // against one pass over it.
    for (int i = 0; i < 1000; ++i) minutes.insert(minutes.end(), piece.begin(), piece.end());
    const std::string in = WriteTemp("long.mp3", minutes);
    const std::string out = TempDir() + "/long.wav";
    const auto size = static_cast<double>(minutes.size());
    const double info = ReadsOf({ZV_TOOL, "info", in}).bytes;
    EXPECT_GE(info, size);
    // A second pass would bring the count to at least twice the size, so the limit of 1.5
    // separates one pass from two. For decode below, 2.5 separates two from three in the same way.
    EXPECT_LT(info, 1.5 * size);
    for (const std::vector<std::string>& shape : {std::vector<std::string>{}, {"--rate", "16000"}}) {
        std::vector<std::string> args = {ZV_TOOL, "decode", in, "-o", out, "-q"};
        args.insert(args.end(), shape.begin(), shape.end());
        const double decode = ReadsOf(args).bytes;
        EXPECT_GE(decode, 2 * size) << (shape.empty() ? "own shape" : shape[0]);
        EXPECT_LT(decode, 2.5 * size) << (shape.empty() ? "own shape" : shape[0]);
    }
}

TEST(ToolMpeg, JsonTellsTheStreamsFields) {
    const ToolRun run = Tool("info --json " + FixturePath("mpa/l3_vbr_44k_stereo.mp3"));
    ASSERT_EQ(run.status, 0) << run.err;
    // A stream of variable bit rate has no single figure to give, so bitrate_kbps is null and vbr
    // is true. The text output shows the word VBR in the same place.
    EXPECT_NE(run.out.find("\"format\":{\"name\":\"MPEG-1 layer III\",\"version\":\"1\",\"layer\":3,\"rate\":44100,"
                           "\"channels\":2,\"bitrate_kbps\":null,\"vbr\":true,\"header\":\"Xing\"}"),
              std::string::npos)
        << run.out;
}

// A file of coded frames without a container. The durations follow from the counts in `format`: 66
// AAC frames of 1024 samples at 44100 Hz are 1532.5 ms, shown as 1532, and 80000 code words at
// 8000 Hz are 10000 ms. The last members describe the record with which the library's codec is
// opened directly for the reference.
struct BareCase {
    const char* file;  // in the fixtures
    const char* args;
    const char* format;  // as `info` shows it
    int32_t durationMs;
    AudioCodecType codec;
    uint16_t tag;  // of the record the codec opens with
    uint32_t rate;
    uint16_t channels;
    uint32_t bytesPerSecond;
    size_t magic;  // bytes before the first frame
};

class ToolBareFiles : public ::testing::TestWithParam<BareCase> {};

void PrintTo(const BareCase& c, std::ostream* os) { *os << c.file; }

// Compares two ways to the same samples: the tool, which has to recognise the file and work out
// its format, and the codec object, opened with the format spelled out in the table. They have to
// agree byte for byte.
TEST_P(ToolBareFiles, InfoTellsThemAndDecodeEqualsTheCodecsOwnDecoding) {
    const BareCase& c = GetParam();
    const std::string in = FixturePath(c.file);
    const ToolRun info = Tool("info " + in + " " + c.args);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("  format      ") + c.format + "\n"), std::string::npos) << info.out;
    char seconds[32];
    // The milliseconds are padded to three digits, so 1532 is searched for as "(1.532 s)" and 1000
    // as "(1.000 s)".
    std::snprintf(seconds, sizeof seconds, "(%d.%03d s)", c.durationMs / 1000, c.durationMs % 1000);
    EXPECT_NE(info.out.find(seconds), std::string::npos) << info.out;

    const ToolRun decode = Tool("decode " + in + " " + c.args + " -o -");
    ASSERT_EQ(decode.status, 0) << decode.err;
    WAVEFORMATEX coded{};
    coded.wFormatTag = c.tag;
    coded.nChannels = c.channels;
    coded.nSamplesPerSec = c.rate;
    coded.nAvgBytesPerSec = c.bytesPerSecond;
    // For G.726 a block is 240 samples: at 3000 bytes a second that is 3000 * 240 / 8000 = 90
    // bytes, or 240 code words of 3 bits. The bits per sample on the next line come from the same
    // figure, 3000 / 1000 = 3. The other codecs get a block of one byte and no bit depth.
    coded.nBlockAlign = c.tag == 100 ? static_cast<uint16_t>(c.bytesPerSecond * 240 / 8000) : 1;
    coded.wBitsPerSample = c.tag == 100 ? static_cast<uint16_t>(c.bytesPerSecond / 1000) : 0;
    Bytes record(sizeof coded);
    std::memcpy(record.data(), &coded, sizeof coded);
    Bytes pcm = Bytes(decode.out.begin(), decode.out.end());
    Bytes reference;
    if (c.tag == 100) {
        // G.726 carries its samples per block in the record's extra word.
        struct {
            // The structure is packed so that the extra word follows the 18 bytes of the record
            // directly; with padding between them the codec would read the wrong bytes.
            WAVEFORMATEX f;
            uint16_t samples;
        } __attribute__((packed)) g726{coded, 240};
        // cbSize announces the two bytes after the record. The pointer handed to Open is that of
        // the record, but the memory behind it must go on for the extra word.
        g726.f.cbSize = 2;
        IOrnAudio* codec = OrnAudioCreate(c.codec, ORN_AUDIO_VERSION);
        WAVEFORMATEX out = PcmFormat(c.rate, c.channels, 16);
        ASSERT_EQ(codec->Open(&g726.f, &out), 1);
        // Eight times the input is enough down to 2-bit code words, where one byte yields four
        // samples of two bytes. The 3-bit words used here need less.
        Bytes src = ReadFixture(c.file), dst(src.size() * 8);
        ACMSTREAMHEADER h = StreamHeader(src.data(), static_cast<uint32_t>(src.size()), dst.data(),
                                         static_cast<uint32_t>(dst.size()));
        ASSERT_EQ(codec->Decode(&h), 0);
        reference.assign(dst.begin(), dst.begin() + h.cbDstLengthUsed);
        codec->Close();
        OrnAudioRelease(codec, c.codec, ORN_AUDIO_VERSION);
    } else {
        reference = CodecDecoding(c.codec, coded, PcmFormat(c.rate, c.channels, 16), ReadFixture(c.file), c.magic);
    }
    // Guards the comparison below: two empty results would also be equal.
    ASSERT_GT(reference.size(), 1000u);
    EXPECT_EQ(pcm, reference);

    // At another shape: what the library's PCM converter makes of the same decoding.
    const ToolRun mono8k = Tool("decode " + in + " " + c.args + " --rate 8000 --channels 1 -o -");
    ASSERT_EQ(mono8k.status, 0) << mono8k.err;
    // The size scales with rate and channels: 270336 bytes of 44100 Hz stereo would come to about
    // 24520 bytes at 8000 Hz mono. The tolerance of 2 bytes is one 16-bit sample of rounding at
    // the end.
    EXPECT_NEAR(static_cast<double>(mono8k.out.size()), reference.size() * 8000.0 / c.rate / c.channels, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ToolBareFiles,
    ::testing::Values(
        BareCase{"amr/nb_12k2.amr", "", "AMR-NB, 8000 Hz, 1 channel, 50 frames", 1000, AUDIO_CODEC_AMR, 87, 8000, 1,
                 1600, 6},
        BareCase{"amr/nb_dtx.amr", "", "AMR-NB, 8000 Hz, 1 channel, 300 frames", 6000, AUDIO_CODEC_AMR, 87, 8000, 1,
                 1600, 6},
        BareCase{"amr/wb_23k85.amr", "", "AMR-WB, 16000 Hz, 1 channel, 50 frames", 1000, AUDIO_CODEC_AMR, 88, 16000, 1,
                 3000, 9},
        BareCase{"aac/speech_16k_mono.aac", "", "AAC-LC, 16000 Hz, 1 channel, 25 frames", 1600, AUDIO_CODEC_AAC,
                 16711, 16000, 1, 4000, 0},
        BareCase{"aac/speech_sine_44k_stereo_128k.aac", "", "AAC-LC, 44100 Hz, 2 channels, 66 frames", 1532,
                 AUDIO_CODEC_AAC, 16711, 44100, 2, 16000, 0},
        BareCase{"g726/speech_24k.g726", "--bitrate 24000", "G.726 24 kbit/s, 8000 Hz, 1 channel, 80000 code words",
                 10000, AUDIO_CODEC_G726, 100, 8000, 1, 3000, 0}),
    [](const ::testing::TestParamInfo<BareCase>& info) {
        // The folder is dropped and the dot replaced, so "amr/nb_12k2.amr" gives the test name
        // "nb_12k2_amr".
        std::string name = std::string(info.param.file).substr(std::string(info.param.file).find('/') + 1);
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(ToolBareFiles, WhatEncodeWritesBareTheToolReadsBack) {
    const std::string adts = TempDir() + "/back.aac", g726 = TempDir() + "/back.g726";
    // Written by --adts and --raw: neither file has a container, so the next steps depend on what
    // the tool can tell from the bytes and from the options.
    ASSERT_EQ(Tool("encode " + SpeechWav() + " -o " + adts + " --codec aac --adts -q").status, 0);
    ASSERT_EQ(Tool("encode " + SpeechWav() + " -o " + g726 + " --codec g726-40 --raw -q").status, 0);
    const ToolRun info = Tool("info --json " + adts);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"container\":\"ADTS\",\"format\":{\"name\":\"AAC-LC\",\"rate\":8000,\"channels\":1,"),
              std::string::npos)
        << info.out;
    for (const std::string& file : {adts, g726}) {
        // The bit rate is needed for the G.726 file, whose code words do not tell it. The ADTS
        // file gets the same option and has to decode all the same.
        const ToolRun decode = Tool("decode " + file + " --bitrate 40000 -o -");
        ASSERT_EQ(decode.status, 0) << file << ": " << decode.err;
        const std::vector<int16_t> reference = Samples16(Speech());
        const std::vector<int16_t> decoded = Samples16(Bytes(decode.out.begin(), decode.out.end()));
        // Both codecs work in whole blocks, so the result may be longer than the speech by up to
        // two AAC frames of 1024 samples, but not shorter. The level is compared instead of the
        // waveform because the loop also serves AAC.
        EXPECT_GE(decoded.size(), reference.size()) << file;
        EXPECT_LE(decoded.size(), reference.size() + 2048) << file;
        const double ratio = Rms(decoded, 0, decoded.size()) / Rms(reference, 0, reference.size());
        EXPECT_GT(ratio, 0.5) << file;
        EXPECT_LT(ratio, 2.0) << file;
    }
    const ToolRun bare = Tool("info " + g726);
    // The arguments are well formed and it is the file that lacks the information, so the status
    // is 1 and not the 2 of a usage error. The message has to list the rates that can be given.
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find(g726 + ": bare G.726 code words carry no bit rate: give --bitrate 16000, 24000, 32000 or "
                                   "40000"),
              std::string::npos)
        << bare.err;
}

TEST(ToolSpectrogram, WritesAPanelPerChannelUpToTheSourcesNyquistFrequency) {
    struct Case {
        std::string file;
        std::string flags;
        uint32_t width;
        uint32_t height;          // 38 for the title, 459 a panel by default
        std::string description;  // of the PNG's text chunk
    };
    const std::string mp3 = FixturePath("mpa/l3_cbr_44k_stereo.mp3");
    const std::string stereo8k = WriteTemp("stereo8k.wav", WaveFile(PcmFormat(8000, 2, 16), Sine(8000, 2, 1.0, 440)));
    // Heights follow from 38 + 459 per panel: 497 for one, 956 for two and 1874 for four.
    // --denoise doubles the panels of each channel, so a mono file gets two and a stereo file
    // four. --start shortens the span drawn: 6.090 s from 5.000 s on leaves 1.090 s. Explicit
    // --width and --height replace the computed size.
    const Case cases[] = {
        {SpeechWav(), "", 1020, 497, "0 to 4000 Hz over 6.090 s, -120 to 0 dBFS"},
        // Cleaned at 16000 Hz, drawn to the 8000 Hz source's Nyquist frequency.
        {SpeechWav(), "--denoise", 1020, 956, "0 to 4000 Hz over 6.090 s, -120 to 0 dBFS"},
        {mp3, "", 1020, 956, "0 to 22050 Hz over 0.548 s, -120 to 0 dBFS"},
        {stereo8k, "--denoise", 1020, 1874, "0 to 4000 Hz over 1.000 s, -120 to 0 dBFS"},
        {SpeechWav(), "--width 640 --height 400 --range 80 --light --start 1500 --length 2000", 640, 400,
         "0 to 4000 Hz over 2.000 s from 1.500 s, -80 to 0 dBFS"},
        {SpeechWav(), "--start 5000", 1020, 497, "0 to 4000 Hz over 1.090 s from 5.000 s, -120 to 0 dBFS"},
    };
    for (const Case& c : cases) {
        const std::string png = TempDir() + "/spectrogram.png";
        const ToolRun run = Tool("spectrogram " + c.file + " -o " + png + " " + c.flags);
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes bytes = SlurpBytes(png);
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
        // PNG numbers are big-endian. The header chunk comes first: 8 bytes of signature, 4 of
        // length and 4 of type put the width at offset 16 and the height at 20. The lambda does
        // not check bounds; the size assertion above covers these offsets.
        auto be32 = [&bytes](size_t at) {
            return (uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        };
        EXPECT_EQ(be32(16), c.width) << c.file << c.flags;
        EXPECT_EQ(be32(20), c.height) << c.file << c.flags;
        const std::map<std::string, std::string> texts = PngTexts(bytes);
        // Looked up by count first, because `at` would throw on a picture without the chunk and
        // end the test instead of reporting the difference.
        EXPECT_EQ(texts.count("Title") ? texts.at("Title") : "", c.file);
        EXPECT_EQ(texts.count("Description") ? texts.at("Description") : "", c.description) << c.file << c.flags;
    }
    // Sizes and ranges outside what the command accepts are usage errors. The height of 150 is
    // tried together with --denoise, where two panels have to share it.
    for (const char* flags : {"--width 300", "--height 150 --denoise", "--range 10", "--range 300"}) {
        EXPECT_EQ(Tool("spectrogram " + SpeechWav() + " -o " + TempDir() + "/x.png " + flags).status, 2) << flags;
    }
}

// One failing command line. `help` is given exactly for the rows with status 2, which the test
// checks for the table itself, so a new usage error needs its help text filled in.
struct ErrorCase {
    const char* args;  // $IN: a valid recording, $BAD: a text file, $TMP: a folder
    int status;
    const char* message;  // part of the message on standard error
    const char* help = nullptr;  // usage errors: the help they point at
};

TEST(ToolErrors, EachFailureNamesItsCauseWithItsExitStatus) {
    const std::string bad = WriteTemp("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const ErrorCase cases[] = {
        {"info $BAD", 1, "notes.txt: not a recording that any reader accepts"},
        {"decode /no/such/file.wav -o $TMP/x.wav", 1, "/no/such/file.wav: cannot open: No such file or directory"},
        {"decode $TMP -o $TMP/x.wav", 1, ": is a directory"},
        {"decode $IN -o /no/such/dir/x.wav", 1, "/no/such/dir/x.wav: cannot create"},
        {"decode $IN -o $TMP/x.wav --start 999999", 1, "cannot seek to 999999 ms"},
        {"encode $IN -o $TMP/x.wav --codec mp3", 2, "unknown codec 'mp3'", "zidovave encode --help"},
        {"encode $IN -o $TMP/x.wav", 2, "needs --codec", "zidovave encode --help"},
        {"encode $IN -o $TMP/x.wav --codec ima --bitrate 32000", 2, "--bitrate applies to aac only",
         "zidovave encode --help"},
        {"decode $IN", 2, "needs -o", "zidovave decode --help"},
        {"decode $IN -o $TMP/x.wav --rate fast", 2, "--rate takes a whole number", "zidovave decode --help"},
        {"decode $IN -o $TMP/x.wav --bits 12", 2, "--bits takes 8 or 16", "zidovave decode --help"},
        {"decode $IN -o $TMP/x.wav --speed 2", 2, "unknown option --speed", "zidovave decode --help"},
        {"denoise $IN -o $TMP/x.wav --strip=yes", 2, "unknown option --strip=yes", "zidovave denoise --help"},
        {"decode $IN -o", 2, "option -o needs a value", "zidovave decode --help"},
        {"info", 2, "info needs at least one FILE", "zidovave info --help"},
        {"transcode $IN", 2, "unknown command 'transcode'", "zidovave --help"},
    };
    for (const ErrorCase& c : cases) {
        std::string args = c.args;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"$IN", SpeechWav()}, {"$BAD", bad},
                                         {"$TMP", TempDir()}}) {
            // Replaces each occurrence, searching from the start every time. A value that
            // contained its own key would keep this loop going for ever, so the placeholders use a
            // dollar sign, which the paths put in for them must not have.
            for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), value);
        }
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, c.status) << c.args;
        // The tool's name has to open standard error, so a message that comes from the shell or
        // from a library does not count as the tool's report.
        EXPECT_EQ(run.err.rfind("zidovave: ", 0), 0u) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        EXPECT_EQ(c.help != nullptr, c.status == 2) << c.args;
        if (c.help != nullptr) {
            // The hint has to be a line of its own, with the line feed before it and after it, and
            // name the help of the command that was used.
            EXPECT_NE(run.err.find("\nTry '" + std::string(c.help) + "'.\n"), std::string::npos) << c.args << run.err;
        }
    }
}

TEST(ToolErrors, AFailedOutputLeavesNothingBehind) {
    // The target is a folder: the rename at the end fails after all was written.
    const std::string dir = TempDir() + "/outputs";
    const std::string target = dir + "/taken";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    const ToolRun run = Tool("decode " + SpeechWav() + " -o " + target);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(target + ": cannot write"), std::string::npos) << run.err;
    // FilesIn lists names with a leading dot too, so a temporary file left beside the target would
    // show here. The second check makes sure that nothing was put into the folder that has the
    // target's name.
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"taken"});
    EXPECT_TRUE(FilesIn(target).empty());
}

// A call recording with a start time and a "KTTZ" record: MP3 inside WAV.
std::string TaggedRecording() { return FixturePath("acm/mp3_recording_8k_mono.wav"); }

// A folder of its own for the running test.
std::string TestDir() {
    // The name comes from the running test, so it must be called from within one, and once per
    // test: mkdir fails on a folder that exists already. Names of parameterised tests contain
    // slashes, which would mean subfolders, hence the replacement.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string dir = TempDir() + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    return dir;
}

mode_t Umask() {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process: a file created by another thread in between would get its mode
    // unmasked.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

struct stat Stat(const std::string& path, bool follow = true) {
    struct stat st{};
    // With `follow` false the link itself is examined and not what it points to. If the call
    // fails, the failure is recorded and the zeroed structure returned, so later checks on it fail
    // as well.
    EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Offset of the "data" chunk's size field in a RIFF/WAVE file.
size_t DataSizeOffset(const Bytes& file) {
    // Returns the offset of the size and not of the chunk; the audio starts 4 bytes further on.
    // With a 16-byte "fmt " chunk followed directly by "data" the chunk starts at 36 and the
    // result is 40. Other chunks in between are stepped over, pad byte included.
    for (size_t at = 12; at + 8 <= file.size();) {
        if (std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) == "data") {
            return at + 4;
        }
        const uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (uint32_t{file[at + 7]} << 24);
        at += 8 + size + (size & 1);
    }
    // The 0 returned here is only a placeholder: the recorded failure already fails the test.
    ADD_FAILURE() << "no data chunk";
    return 0;
}

// The value of one field of a line of `info --json`, as written.
std::string JsonField(const std::string& json, const std::string& name) {
    // A search in the text, not a parser. The value ends at the first comma or closing brace,
    // which suits numbers, null, true and strings without those characters; of a nested object it
    // would return just the beginning. "absent" tells a key that does not occur from one whose
    // value is null.
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return "absent";
    const size_t begin = at + name.size() + 3;
    return json.substr(begin, json.find_first_of(",}", begin) - begin);
}

// A command that writes an output, run on the tagged recording.
struct OutputCase {
    const char* name;
    const char* args;  // before "-o OUT"
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Runs the same tests of output handling over each writing command, so decode, encode and denoise
// cannot drift apart in how they replace, follow or write through their target.
class ToolOutput : public ::testing::TestWithParam<OutputCase> {
protected:
    static ToolRun Run(const std::string& out, const std::string& more = "") {
        // The further options come after the output name, so a test can add --strip and the like
        // without a new row in the table. -q keeps notes about conversions out of standard error.
        return Tool(std::string(GetParam().args) + " " + TaggedRecording() + " -q -o " + out + " " + more);
    }
    // What the command writes to a new regular file.
    static Bytes Reference(const std::string& dir) {
        const std::string path = dir + "/reference.wav";
        const ToolRun run = Run(path);
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes bytes = SlurpBytes(path);
        // The file is removed again so that a later listing of the folder shows just what the test
        // itself made.
        unlink(path.c_str());
        return bytes;
    }
};

TEST_P(ToolOutput, ReplacesARegularFileKeepingItsModeAndOwner) {
    const std::string dir = TestDir();
    const std::string fresh = dir + "/fresh.wav", kept = dir + "/private.wav";
    ASSERT_EQ(Run(fresh).status, 0);
    // A new file gets the usual mode, 0666 less the process's mask: with a mask of 022 that is
    // 0644. 07777 cuts off the bits that hold the file type.
    EXPECT_EQ(Stat(fresh).st_mode & 07777, 0666 & ~Umask());

    // Root can keep another owner too.
    const bool root = geteuid() == 0;
    // WriteTemp takes a name relative to the temporary folder, so the folder's path and the slash
    // are cut off the front. The old content is short and different, so a file that was not
    // replaced is noticed.
    WriteTemp(kept.substr(TempDir().size() + 1), Bytes{'o', 'l', 'd'});
    ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    if (root) {
        // Changing the owner takes root. The two numbers differ from each other, so user and group
        // cannot be confused, and they are hardly those of the account running the test.
        ASSERT_EQ(chown(kept.c_str(), 4321, 4322), 0);
    }
    const ToolRun run = Run(kept);
    ASSERT_EQ(run.status, 0) << run.err;
    const struct stat st = Stat(kept);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(SlurpBytes(kept), SlurpBytes(fresh));
    // Replacing goes through a temporary file in the same folder; it has to be gone when the run
    // is over.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"fresh.wav", "private.wav"}));
}

TEST_P(ToolOutput, FollowsASymbolicLinkAndReplacesTheFileItNames) {
    const std::string dir = TestDir();
    const Bytes reference = Reference(dir);
    const std::string links = dir + "/links", store = dir + "/store";
    ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
    WriteTemp(store.substr(TempDir().size() + 1) + "/call.wav", Bytes{'o', 'l', 'd'});
    ASSERT_EQ(chmod((store + "/call.wav").c_str(), 0640), 0);
    // Relative links, resolved from the link's folder: one to a file, one to a name not yet taken.
    ASSERT_EQ(symlink("../store/call.wav", (links + "/call.wav").c_str()), 0);
    ASSERT_EQ(symlink("../store/new.wav", (links + "/new.wav").c_str()), 0);
    for (const char* name : {"call.wav", "new.wav"}) {
        const ToolRun run = Run(links + "/" + name);
        ASSERT_EQ(run.status, 0) << name << run.err;
        // Looks at the link itself: it has to be a link still, and not have been replaced by a
        // regular file with the audio.
        EXPECT_TRUE(S_ISLNK(Stat(links + "/" + name, false).st_mode)) << name;
        EXPECT_EQ(SlurpBytes(store + "/" + name), reference) << name;
    }
    // The mode kept is that of the file the link names, set to 0640 above.
    EXPECT_EQ(Stat(store + "/call.wav").st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(links), (std::vector<std::string>{"call.wav", "new.wav"}));
    EXPECT_EQ(FilesIn(store), (std::vector<std::string>{"call.wav", "new.wav"}));
}

TEST_P(ToolOutput, WritesThroughAFifoWithTheSizesOfAStream) {
    const std::string dir = TestDir();
    Bytes reference = Reference(dir);
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes captured;
    // The reader has to run beside the tool: opening a FIFO for writing blocks until somebody
    // opens it for reading, and the other way round. With both in one thread neither would get
    // past the open.
    std::thread reader([&] { captured = SlurpBytes(fifo); });
    const ToolRun run = Run(fifo);
    // Should the tool never have opened the pipe, this lets the reader go.
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(S_ISFIFO(Stat(fifo).st_mode));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"pipe"});
    // A WAV stream: its lengths unknown when the header went out.
    ASSERT_GT(reference.size(), 44u);
    const size_t dataSize = DataSizeOffset(reference);
    // Two fields depend on the final length: the RIFF size at offset 4 and the size of the "data"
    // chunk. A pipe cannot be rewound to fill them in, so the tool writes 0xFFFFFFFF in both; the
    // rest of the stream must equal the regular file.
    for (const size_t at : {size_t{4}, dataSize}) {
        std::fill(reference.begin() + static_cast<long>(at), reference.begin() + static_cast<long>(at) + 4, 0xFF);
    }
    EXPECT_EQ(captured, reference);
    const std::string saved = WriteTemp("from_pipe.wav", captured);
    EXPECT_EQ(ReaderPcm(saved, 1, 8000, 16), ReaderPcm(WriteTemp("reference.wav", reference), 1, 8000, 16));
}

TEST_P(ToolOutput, WritesThroughCharacterDevicesAndLeavesThemInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes takes root";
    const std::string dir = TestDir();
    const std::string null = dir + "/null", full = dir + "/full";
    // Nodes of our own with the numbers of /dev/null and /dev/full.
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 || mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "mknod: " << std::strerror(errno);
    }
    // Creating the node can succeed on a file system mounted so that devices cannot be opened.
    // That says nothing about the tool, so the test is skipped then.
    const int probe = open(null.c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "devices cannot be opened here: " << std::strerror(errno);
    close(probe);

    const ToolRun toNull = Run(null);
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    // Writes to this device fail for want of space, so the error comes at the write and not at the
    // open. The tool must report it with the system's reason instead of ending with success.
    const ToolRun toFull = Run(full);
    EXPECT_EQ(toFull.status, 1);
    EXPECT_NE(toFull.err.find(full + ": cannot write: No space left on device"), std::string::npos) << toFull.err;
    for (const auto& [path, minor] : {std::pair<std::string, unsigned>{null, 3}, {full, 7}}) {
        // A tool that wrote a temporary file and renamed it would have put a regular file in the
        // device's place. Type and device numbers show that the node was written through.
        const struct stat st = Stat(path);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << path;
        EXPECT_EQ(st.st_rdev, makedev(1, minor)) << path;
    }
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"full", "null"}));
}

TEST_P(ToolOutput, CarriesTheStartTimeAndKttzRecordUnlessStripped) {
    const std::string dir = TestDir();
    const std::string kept = dir + "/kept.wav", stripped = dir + "/stripped.wav";
    ASSERT_EQ(Run(kept).status, 0);
    const std::string source = Tool("info --json --kttz " + TaggedRecording()).out;
    const std::string withRecords = Tool("info --json --kttz " + kept).out;
    EXPECT_EQ(JsonField(source, "start_time"), "\"2026-12-23T15:04:05.678\"");
    EXPECT_EQ(JsonField(source, "kttz"), "true");
    for (const char* field : {"start_time", "kttz", "kttz_hex"}) {
        // Compared with what the tool says about the source, so the test holds for whatever record
        // the fixture carries, while the checks before make sure that it carries one.
        EXPECT_EQ(JsonField(withRecords, field), JsonField(source, field)) << field;
    }

    const ToolRun run = Run(stripped, "--strip");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string withoutRecords = Tool("info --json --kttz " + stripped).out;
    EXPECT_EQ(JsonField(withoutRecords, "start_time"), "null");
    EXPECT_EQ(JsonField(withoutRecords, "kttz"), "false");
    // --strip may take away the records but not touch the audio.
    EXPECT_EQ(ReadWav(stripped).data, ReadWav(kept).data);
}

TEST_P(ToolOutput, RawDataForRawNamesAndStandardOutput) {
    const std::string dir = TestDir();
    const std::string wav = dir + "/out.wav";
    ASSERT_EQ(Run(wav).status, 0);
    const Bytes data = ReadWav(wav).data;
    ASSERT_FALSE(data.empty());
    // The extension decides between WAV and bare data, and the upper-case name checks that its
    // case does not matter. The content must be exactly the body of the "data" chunk, with no
    // header before it.
    for (const char* name : {"out.raw", "OUT.PCM"}) {
        const ToolRun run = Run(dir + "/" + name);
        ASSERT_EQ(run.status, 0) << name << run.err;
        EXPECT_EQ(SlurpBytes(dir + "/" + name), data) << name;
    }
    const ToolRun piped = Run("-");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), data);
}

INSTANTIATE_TEST_SUITE_P(EveryWritingCommand, ToolOutput,
                         ::testing::Values(OutputCase{"decode", "decode"}, OutputCase{"encode", "encode --codec alaw"},
                                           OutputCase{"denoise", "denoise"}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(ToolOutputHelp, SaysWhichNamesGetRawData) {
    for (const char* command : {"decode", "encode", "denoise"}) {
        EXPECT_NE(Tool(std::string(command) + " --help").out.find(".raw or .pcm"), std::string::npos) << command;
    }
}

// Ten minutes of speech: a run that lasts long enough to be interrupted.
std::string LongSpeechWav() {
    const Bytes speech = Speech();
    Bytes pcm;
    // A hundred copies of 6.09 s are 609 s of audio, close to 10 MB. If the tool became fast
    // enough to finish this before the signal is sent, the interrupt tests would need a longer
    // recording.
    for (int i = 0; i < 100; ++i) pcm.insert(pcm.end(), speech.begin(), speech.end());
    return WriteTemp("long_speech.wav", WaveFile(PcmFormat(8000, 1, 16), pcm));
}

struct InterruptCase {
    const char* name;
    int signal;
    std::vector<std::string> args;  // $IN, $OUT
    bool piped = false;  // $IN is given on standard input, through a pipe, as "-"
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class ToolInterrupt : public ::testing::TestWithParam<InterruptCase> {};

// Starts the tool directly and not through a shell, so that the signal reaches the tool and its
// way of ending can be seen. The test waits for the temporary output file, sends the signal, and
// then checks how the process ended and that both folders are empty.
TEST_P(ToolInterrupt, RemovesTheTemporaryFileAndEndsByTheSignal) {
    const InterruptCase& c = GetParam();
    // The spool folder stands beside the output folder and not in it, so the wait below, which
    // looks for the first file in the output folder, is not set off by the copy of standard input.
    const std::string in = LongSpeechWav(), dir = TestDir(), spool = dir + ".spool";
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
    std::vector<std::string> args{ZV_TOOL};
    for (std::string arg : c.args) {
        args.push_back(arg == "$IN" ? (c.piped ? "-" : in) : arg == "$OUT" ? dir + "/out.wav" : arg);
    }
    // Standard input copied by the tool goes to the spool folder.
    std::vector<std::string> environment{"TMPDIR=" + spool};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // An inherited TMPDIR is left out because the environment would otherwise hold the name
        // twice, and which of the two the tool would see is not certain.
        if (std::string(*variable).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    // The arrays hold pointers into the strings, so neither vector of strings may be changed from
    // here to the spawn. Both arrays end with a null pointer, as the call requires.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child starts with the signals at their defaults, whatever this process inherited.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The set of signals takes effect only with this flag. An ignored signal stays ignored across
    // the start of a program, so under nohup, for example, the tool would otherwise not be ended
    // by SIGHUP.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = TempDir() + "/interrupted.log";
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The file actions run in the order they were added: standard output is opened on the log
    // first, then standard error is made a copy of it. The log is printed if the tool exits
    // instead of ending by the signal.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    int pipeEnds[2] = {-1, -1};
    if (c.piped) {
        ASSERT_EQ(pipe(pipeEnds), 0);
        // The read end becomes standard input before the original descriptors are closed. The
        // write end has to be closed in the child too: a tool that held it open itself would never
        // see the end of its input.
        posix_spawn_file_actions_adddup2(&files, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&files, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&files, pipeEnds[1]);
    }
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // The recording through the pipe; a write after the tool ended fails
    // with EPIPE, as SIGPIPE is ignored meanwhile.
    struct Feeder {
        std::thread thread;
        void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
        ~Feeder() {
            if (thread.joinable()) thread.join();
            signal(SIGPIPE, previous);
        }
    } feeder;
    if (c.piped) {
        // This process gives up its copy of the read end. If it stayed open, a write after the
        // tool's end would find a reader still there and block on the full pipe instead of failing
        // with EPIPE.
        close(pipeEnds[0]);
        feeder.thread = std::thread([&] {
            const Bytes bytes = SlurpBytes(in);
            for (size_t done = 0; done < bytes.size();) {
                // A write to a pipe may take fewer bytes than offered, so the loop goes on from
                // what was accepted. An error ends it, which is the usual outcome here once the
                // tool has been interrupted.
                const ssize_t n = write(pipeEnds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(pipeEnds[1]);
        });
    }

    // Interrupted once the temporary file exists, long before the run could end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> made;
    // Polls every millisecond, for at most 60 s, so a tool that never creates the file fails the
    // assertion below instead of hanging the test.
    while ((made = FilesIn(dir)).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(made.size(), 1u);
    // While it works, the tool writes under a hidden name derived from the target's in the same
    // folder; the target itself does not exist yet.
    EXPECT_EQ(made[0].rfind(".out.wav.", 0), 0u) << made[0];
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The tool has to end by the signal itself after cleaning up, not with an exit status of its
    // own. A shell or script that started it can then tell an interruption from a failure.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": " << Slurp(log);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    // Neither the temporary file nor a partial output under the final name may remain. The spool
    // folder matters for the piped cases, where the tool had a copy of standard input to remove.
    EXPECT_TRUE(FilesIn(dir).empty());
    EXPECT_TRUE(FilesIn(spool).empty());
}

INSTANTIATE_TEST_SUITE_P(
    LongRuns, ToolInterrupt,
    ::testing::Values(InterruptCase{"encode_sigint", SIGINT, {"encode", "$IN", "-o", "$OUT", "--codec", "aac", "-q"}},
                      InterruptCase{"encode_sigterm", SIGTERM, {"encode", "$IN", "-o", "$OUT", "--codec", "aac", "-q"}},
                      InterruptCase{"encode_sighup", SIGHUP, {"encode", "$IN", "-o", "$OUT", "--codec", "aac", "-q"}},
                      InterruptCase{"decode_denoise_sigterm", SIGTERM, {"decode", "$IN", "-o", "$OUT", "--denoise", "-q"}},
                      InterruptCase{"encode_from_stdin_sigint", SIGINT,
                                    {"encode", "$IN", "-o", "$OUT", "--codec", "aac", "-q"}, true},
                      InterruptCase{"denoise_from_stdin_sighup", SIGHUP, {"denoise", "$IN", "-o", "$OUT", "-q"}, true}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

// The tagged recording with a second of zero bytes after its MP3 frames in
// the "data" chunk, as a recorder that wrote into a file laid out in
// advance leaves it: the duration counts that second, no frame holds it.
// An AAC recording followed by 16 frames whose headers stand but whose
// payload no decoder takes: the duration counts them, the audio ends before.
const char* const kShortAac = "aac/speech_silence_16k_mono_24k.wav";

std::string RecordingWithAnEmptyTail() {
    Bytes file = ReadFixture(kShortAac);
    const size_t sizeAt = DataSizeOffset(file);
    const uint32_t size = file[sizeAt] | (file[sizeAt + 1] << 8) | (file[sizeAt + 2] << 16) | (uint32_t{file[sizeAt + 3]} << 24);
    // The patching below cuts the file at the "data" size and appends at the end, which works only
    // if nothing follows that chunk.
    EXPECT_EQ((sizeAt + 4 + size + 1) / 2 * 2, file.size());  // the last chunk, and its pad byte
    const uint8_t* first = &file[sizeAt + 4];
    // An ADTS header holds the frame's length, header included, in 13 bits: the low 2 bits of byte
    // 3, all of byte 4 and the top 3 bits of byte 5.
    const uint32_t frameLength = ((first[3] & 3u) << 11) | (uint32_t{first[4]} << 3) | (first[5] >> 5);
    Bytes garbage(first, first + frameLength);
    // The first 7 bytes, the header, stay as they are, so the frame is still found and counted.
    // Only its payload is overwritten.
    std::fill(garbage.begin() + 7, garbage.end(), uint8_t{0xFF});
    Bytes tail;
    for (int i = 0; i < 16; ++i) tail.insert(tail.end(), garbage.begin(), garbage.end());
    // Rebuilt in order: all up to the size field, the new size, the old audio, the 16 frames and a
    // pad byte if the length is odd. The RIFF size is set last, because it depends on the final
    // length.
    Bytes patched(file.begin(), file.begin() + static_cast<long>(sizeAt));
    PutLe32(patched, size + static_cast<uint32_t>(tail.size()));
    patched.insert(patched.end(), first, first + size);
    patched.insert(patched.end(), tail.begin(), tail.end());
    if (patched.size() % 2 != 0) patched.push_back(0);
    Bytes riffSize;
    PutLe32(riffSize, static_cast<uint32_t>(patched.size() - 8));
    std::copy(riffSize.begin(), riffSize.end(), patched.begin() + 4);
    return WriteTemp("empty_tail.wav", patched);
}

TEST(ToolDecode, AReadThatEndsShortFailsSayingHowMuchIsMissing) {
    const std::string in = RecordingWithAnEmptyTail(), out = TempDir() + "/short.wav";
    const ToolRun run = Tool("decode " + in + " -o " + out + " -q");
    // The output is written although the status is 1, so a script that looks only at the status
    // treats the recording as incomplete, while the audio that could be read is not lost.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(in + ": read short: the audio ends at 6.016 s of 7.104 s: 1088 ms missing; " + out +
                           " holds what was read"),
              std::string::npos)
        << run.err;
    // What was read is written all the same.
    EXPECT_EQ(ReadWav(out).data, ReaderPcm(FixturePath(kShortAac), 1, 16000, 16));
    // A stretch that the audio covers is complete.
    const ToolRun part = Tool("decode " + in + " -o " + out + " --start 1000 --length 2000 -q");
    EXPECT_EQ(part.status, 0) << part.err;
    // 16000 Hz in 16-bit mono is 32 bytes a millisecond, so 2000 ms make 64000 bytes. The stretch
    // ends at 3 s, before the damaged frames, and is therefore a success.
    EXPECT_EQ(ReadWav(out).data.size(), 2000u * 32);
}

TEST(ToolDecode, EveryFixtureReadsToItsEndAtItsOwnRateAndAnother) {
    size_t files = 0;
    for (const char* folder : {"acm", "wav", "mpa"}) {
        for (const std::string& name : FilesIn(FixturePath(folder))) {
            const std::string suffix = name.size() < 4 ? "" : name.substr(name.size() - 4);
            // Anything else in the folders, such as lists or notes beside the recordings, is
            // passed over. A name shorter than four characters has no such suffix and falls out
            // here as well.
            if (suffix != ".wav" && suffix != ".mp2" && suffix != ".mp3") continue;
            ++files;
            const std::string in = FixturePath(std::string(folder) + "/" + name);
            for (const char* rate : {"", " --rate 16000"}) {
                const ToolRun run = Tool("decode " + in + rate + " -o " + TempDir() + "/whole.raw -q");
                EXPECT_EQ(run.status, 0) << name << rate << ": " << run.err;
                // Success alone is not enough: an empty standard error shows that no recording was
                // reported as short or truncated at either rate.
                EXPECT_TRUE(run.err.empty()) << name << rate << ": " << run.err;
            }
        }
    }
    // A folder that is not found looks like an empty one, and the loops would then pass without
    // having tried anything. The lower bound prevents that.
    EXPECT_GE(files, 30u);
}

TEST(ToolDecode, ALongAdpcmRecordingIsCompleteThoughItsByteRateIsRounded) {
    // 20 minutes of IMA ADPCM blocks of 256 bytes and 505 samples: 4055.4
    // bytes a second, recorded as 4055, make the duration 132 ms longer
    // than its samples, two blocks' worth.
    WAVEFORMATEX ima = PcmFormat(8000, 1, 4);
    // PcmFormat works out the block size and byte rate for plain PCM, which comes to 0 for 4 bits
    // in mono, so all three fields are set by hand for the ADPCM record.
    ima.wFormatTag = 0x11;
    ima.nAvgBytesPerSec = 4055;
    ima.nBlockAlign = 256;
    // 9600000 samples in blocks of 505 are 19009 whole blocks. Their 4866304 bytes at 4055 a
    // second last 1200.075 s, while their samples last 1199.943 s; the difference is the 132 ms
    // that must not be reported as a short read.
    const size_t blocks = 20 * 60 * 8000 / 505;
    // The extra bytes are the samples per block, 0x01F9 = 505, low byte first. Zero bytes are
    // valid block headers and code words, so the recording is silence of the right length.
    const std::string in = WriteTemp("long_ima.wav", WaveFile(ima, Bytes(blocks * 256), {0xF9, 0x01}));
    const ToolRun run = Tool("decode " + in + " -o " + TempDir() + "/long_ima.raw -q");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SlurpBytes(TempDir() + "/long_ima.raw").size(), blocks * 505 * 2);
}

TEST(ToolDecode, StartingAtTheEndWritesAnEmptyFileAndSaysSo) {
    void* reader = nullptr;
    ASSERT_EQ(KtAudioOpenA(SpeechWav().c_str(), 1, 8000, 16, &reader), 1);
    // The duration is taken from the library so that --start falls exactly on the end. That is
    // still allowed and gives a WAV without audio, whereas a start beyond the end fails with
    // status 1.
    const int32_t duration = KtAudioGetDuration(reader);
    KtAudioClose(reader);
    const std::string out = TempDir() + "/at_end.wav";
    const ToolRun run = Tool("decode " + SpeechWav() + " -o " + out + " --start " + std::to_string(duration));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("--start " + std::to_string(duration) + " ms is the end of the recording; " + out +
                           " holds no audio"),
              std::string::npos)
        << run.err;
    const WavParts wav = ReadWav(out);
    EXPECT_EQ(wav.format.wFormatTag, 1);
    EXPECT_TRUE(wav.data.empty());
}

TEST(ToolInfo, FormatsWithoutBitsPerSampleShowADash) {
    for (const char* name : {"acm/gsm_sox_mono.wav", "acm/mp3_recording_8k_mono.wav"}) {
        const ToolRun text = Tool("info " + FixturePath(name));
        // Codecs that pack samples into frames have no figure for this field. The text shows a
        // dash and the JSON null, so a script does not take a 0 for a depth.
        EXPECT_NE(text.out.find(", 1 channel, - bits, "), std::string::npos) << text.out;
        EXPECT_EQ(JsonField(Tool("info --json " + FixturePath(name)).out, "bits"), "null") << name;
    }
}

TEST(ToolDemo, RunsEveryCodecOnTheEmbeddedSample) {
    // Without arguments the tool runs its demonstration, which prints a table with one row per
    // codec.
    const ToolRun run = Tool("");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("identical to the sample"), std::string::npos) << run.out;
    for (const char* title : {"PCM 16-bit", "IMA ADPCM", "MS ADPCM", "G.711 A-law", "G.711 mu-law", "G.726 16k",
                              "G.726 24k", "G.726 32k", "G.726 40k", "AAC-LC"}) {
        // The line feed before and the space after the title tie the match to the start of a row
        // and to the whole title. The found position is that of the line feed, so the end of the
        // row is searched from the next character on.
        const size_t row = run.out.find(std::string("\n") + title + " ");
        ASSERT_NE(row, std::string::npos) << title;
        EXPECT_EQ(run.out.substr(row, run.out.find('\n', row + 1) - row).find("failed"), std::string::npos) << title;
    }
}

// Runs a shell command line under bash with pipefail; "{tool}" stands for the tool.
ToolRun Shell(std::string script) {
    for (size_t at; (at = script.find("{tool}")) != std::string::npos;) script.replace(at, 6, ZV_TOOL);
    const std::string out = TempDir() + "/stdout", err = TempDir() + "/stderr", file = TempDir() + "/script.sh";
    // The stream is a temporary object that is closed at the end of this statement, so the script
    // is complete on disk before bash reads it. With pipefail the status of a failed tool is not
    // covered up by a `cat` or `sox` after it that succeeded.
    std::ofstream(file) << "set -o pipefail\n" << script << "\n";
    const int raw = std::system(("bash " + file + " >" + out + " 2>" + err + " </dev/null").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

// What the tool writes to a new regular file, and the PCM in it.
struct Decoded {
    Bytes file;
    Bytes pcm;
};

// Writes to the same path each time, but returns the contents by value, so an earlier result stays
// valid when a later call with other options overwrites the file.
Decoded DecodedSpeech(const std::string& more = "") {
    const std::string path = TempDir() + "/decoded_reference.wav";
    EXPECT_EQ(Tool("decode " + SpeechWav() + " -q -o " + path + " " + more).status, 0);
    return {SlurpBytes(path), ReadWav(path).data};
}

// One way of leading the output out of the tool. `stream` tells whether the target can be rewound:
// if not, the two size fields stay at 0xFFFFFFFF.
struct PipeCase {
    const char* name;
    const char* script;  // {in}: the speech recording, {out}: a file to write
    bool stream;         // the WAV written carries the sizes of a stream
};

TEST(ToolPipes, WavGoesThroughPipesAndDescriptorsAndRawStaysRaw) {
    const Decoded reference = DecodedSpeech();
    const PipeCase cases[] = {
        // sox reads the WAV stream and writes its samples raw, which must be the tool's own.
        {"stdout_to_sox", "{tool} decode {in} -o /dev/stdout | sox -t wav - -t s16 {out}", true},
        {"wav_stream_to_sox", "{tool} decode {in} --wav -o - | sox -t wav - -t s16 {out}", true},
        {"wav_stream_to_cat", "{tool} decode {in} --wav -o - | cat > {out}", true},
        {"stdout_to_cat", "{tool} decode {in} -o /dev/stdout | cat > {out}", true},
        {"fd_to_cat", "{tool} decode {in} -o /dev/fd/1 | cat > {out}", true},
        // A file on standard output can be rewritten: the sizes are filled in.
        {"stdout_to_file", "{tool} decode {in} -o /dev/stdout > {out}", false},
        {"wav_stream_to_file", "{tool} decode {in} --wav -o - > {out}", false},
        {"raw_to_cat", "{tool} decode {in} -o - | cat > {out}", false},
    };
    for (const PipeCase& c : cases) {
        std::string script = c.script;
        const std::string out = TempDir() + "/" + c.name;
        script.replace(script.find("{in}"), 4, SpeechWav());
        script.replace(script.find("{out}"), 5, out);
        const ToolRun run = Shell(script);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        // Looks for the tool's own prefix and not for an empty text, so a remark by another
        // program in the pipeline does not fail the case.
        EXPECT_EQ(run.err.find("zidovave"), std::string::npos) << c.name << ": " << run.err;
        const Bytes got = SlurpBytes(out);
        // Two kinds of row give bare samples: the raw output itself and what sox extracts from the
        // WAV stream. They are compared with the PCM, the others with the whole file.
        if (std::string(c.name).rfind("raw", 0) == 0 || script.find("sox") != std::string::npos) {
            EXPECT_EQ(got, reference.pcm) << c.name;
            continue;
        }
        Bytes expected = reference.file;
        if (c.stream) {
            for (const size_t at : {size_t{4}, DataSizeOffset(expected)}) {
                std::fill(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at) + 4, 0xFF);
            }
        }
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(ToolPipes, SocketsCarryTheWavStreamAndStandardInputBothWays) {
    const Decoded reference = DecodedSpeech();
    Bytes stream = reference.file;
    for (const size_t at : {size_t{4}, DataSizeOffset(stream)}) {
        std::fill(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at) + 4, 0xFF);
    }
    // The tool's standard output, then its standard input, one end of a socket pair.
    const std::string out = TempDir() + "/from_socket.wav", in = TempDir() + "/through_socket.wav";
    // Python makes the socket pairs because the shell cannot. The quoted 'PY' keeps bash from
    // expanding anything in the script, while {tool} is replaced earlier, by Shell. The script
    // closes its own copy of `b` after each start, since recv would otherwise not see the end when
    // the tool exits.
    const std::string script =
        "/usr/bin/python3 - <<'PY'\n"
        "import socket, subprocess\n"
        "a, b = socket.socketpair()\n"
        "p = subprocess.Popen(['{tool}', 'decode', '" + SpeechWav() + "', '-q', '-o', '/dev/stdout'], stdout=b)\n"
        "b.close()\n"
        "data = b''.join(iter(lambda: a.recv(65536), b''))\n"
        "assert p.wait() == 0\n"
        "open('" + out + "', 'wb').write(data)\n"
        "a, b = socket.socketpair()\n"
        "p = subprocess.Popen(['{tool}', 'decode', '-', '-q', '-o', '" + in + "'], stdin=b)\n"
        "b.close()\n"
        "a.sendall(open('" + SpeechWav() + "', 'rb').read())\n"
        "a.close()\n"
        "assert p.wait() == 0\n"
        "PY";
    const ToolRun run = Shell(script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SlurpBytes(out), stream);
    // Reading from a socket must make no difference to an output that is a regular file: its sizes
    // are filled in, so it equals the file decoded by name, while the one read from the socket
    // above carries the sizes of a stream.
    EXPECT_EQ(SlurpBytes(in), reference.file);
}

TEST(ToolPipes, AWavAppendedToStandardOutputKeepsWhatWasThere) {
    const Decoded reference = DecodedSpeech();
    const std::string out = WriteTemp("appended.bin", Bytes{'h', 'e', 'a', 'd'});
    const ToolRun run = Shell("{tool} decode " + SpeechWav() + " -o /dev/stdout >> " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes got = SlurpBytes(out);
    ASSERT_EQ(got.size(), reference.file.size() + 4);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), (Bytes{'h', 'e', 'a', 'd'}));
    // Appending cannot go back: the sizes of a stream, the same audio.
    EXPECT_EQ(Bytes(got.begin() + 8, got.begin() + 12), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    // The audio is compared from the end of the file, which spares working out the header's
    // length. It works because 16-bit data has an even length and so no pad byte follows it.
    EXPECT_EQ(Bytes(got.end() - static_cast<long>(reference.pcm.size()), got.end()), reference.pcm);
}

struct StdinCase {
    const char* name;
    const char* args;  // {out}: a file to write
};

TEST(ToolStdin, EveryCommandReadsStandardInputAsTheFileAndLeavesNoCopy) {
    const std::string spool = TempDir() + "/spool";
    ASSERT_EQ(mkdir(spool.c_str(), 0755), 0);
    const StdinCase cases[] = {
        {"info", "info {in}"},
        {"info_json", "info --json {in}"},
        {"decode", "decode {in} -q --rate 16000 -o {out}.wav"},
        {"encode", "encode {in} -q --codec ima -o {out}.wav"},
        {"denoise", "denoise {in} -q -o {out}.wav"},
        {"spectrogram", "spectrogram {in} -q -o {out}.png"},
    };
    for (const StdinCase& c : cases) {
        std::string args = c.args;
        const std::string out = TempDir() + "/stdin_" + c.name;
        if (args.find("{out}") != std::string::npos) args.replace(args.find("{out}"), 5, out);
        // The same command in three forms: with the file's name, with "-" and with /dev/stdin. All
        // three write to the same output name.
        std::string byName = args, fromPipe = args, fromDevice = args;
        byName.replace(byName.find("{in}"), 4, SpeechWav());
        fromPipe.replace(fromPipe.find("{in}"), 4, "-");
        fromDevice.replace(fromDevice.find("{in}"), 4, "/dev/stdin");
        const ToolRun direct = Tool(byName);
        ASSERT_EQ(direct.status, 0) << c.name << direct.err;
        // Read now, since the piped runs below overwrite the file. Among the commands only
        // spectrogram starts with an s, which is how its .png is told from the .wav of the others.
        // For the info commands there is no file, and the empty result is not used.
        const Bytes expected = out.empty() ? Bytes{} : SlurpBytes(out + (c.name[0] == 's' ? ".png" : ".wav"));
        for (const std::string& piped : {fromPipe, fromDevice}) {
            // The assignment before the tool applies to the tool alone. The readers seek, so
            // standard input from a pipe is copied to a file first, and pointing TMPDIR at a
            // folder of our own makes that copy visible if it stays behind.
            const ToolRun run = Shell("cat " + SpeechWav() + " | TMPDIR=" + spool + " {tool} " + piped);
            ASSERT_EQ(run.status, 0) << piped << ": " << run.err;
            if (std::string(c.name).rfind("info", 0) == 0) {
                // The same facts, under the name given.
                std::string facts = direct.out;
                const std::string name = piped.find("/dev/stdin") != std::string::npos ? "/dev/stdin" : "-";
                // The path is printed as part of the facts, so the expected text is that of the
                // run by name with the path exchanged for the name given on the command line.
                facts.replace(facts.find(SpeechWav()), SpeechWav().size(), name);
                EXPECT_EQ(run.out, facts) << piped;
                continue;
            }
            const Bytes got = SlurpBytes(out + (c.name[0] == 's' ? ".png" : ".wav"));
            if (c.name[0] == 's') {
                // The picture's title names the input; the rest is the same size.
                EXPECT_GT(got.size(), 1000u) << piped;
            } else {
                EXPECT_EQ(got, expected) << piped;
            }
        }
        EXPECT_TRUE(FilesIn(spool).empty()) << c.name;
    }
    // A recording that is not one: the message names standard input, the copy goes.
    const ToolRun bad = Shell("echo hello | TMPDIR=" + spool + " {tool} info -");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("standard input: not a recording"), std::string::npos) << bad.err;
    EXPECT_TRUE(FilesIn(spool).empty());
}

struct SameFileCase {
    const char* name;
    const char* args;  // {in}: the recording, {alias}: a name that leads to it
};

TEST(ToolOutputChecks, AnOutputThatIsTheInputIsRefusedAndTheInputKept) {
    const std::string dir = TestDir();
    const std::string in = dir + "/call.wav";
    const Bytes original = SlurpBytes(SpeechWav());
    // A copy of the speech, because this test tries to make the tool overwrite its input and the
    // shared recording is needed by other tests.
    WriteTemp(in.substr(TempDir().size() + 1), original);
    ASSERT_EQ(symlink("call.wav", (dir + "/soft.wav").c_str()), 0);
    // A hard link is a second name for the same file and resolves to a different path, so
    // comparing resolved paths would not catch it; the files themselves have to be compared.
    ASSERT_EQ(link(in.c_str(), (dir + "/hard.wav").c_str()), 0);
    ASSERT_EQ(symlink("call.wav", (dir + "/picture.png").c_str()), 0);
    const SameFileCase cases[] = {
        {"same name", "decode {in} -o {in}"},
        {"another spelling", "decode {in} -o {dir}/./call.wav"},
        {"symbolic link", "encode {in} --codec alaw -o {dir}/soft.wav"},
        {"hard link", "denoise {in} -o {dir}/hard.wav"},
        {"link as input", "decode {dir}/soft.wav -o {in}"},
        {"spectrogram", "spectrogram {in} -o {dir}/picture.png"},
    };
    for (const SameFileCase& c : cases) {
        std::string args = c.args;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{dir}", dir}}) {
            for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), value);
        }
        const ToolRun run = Tool(args + " -q");
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("itself"), std::string::npos) << c.name << ": " << run.err;
        // Checked after each case, so damage is reported with the command that did it. The list of
        // names at the end shows that no temporary file or replaced link was left.
        EXPECT_EQ(SlurpBytes(in), original) << c.name;
    }
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"call.wav", "hard.wav", "picture.png", "soft.wav"}));
}

// `refusal` decides what is expected: with a text the command must end with status 2 and create
// nothing, with null it must succeed and add one file.
struct ExtensionCase {
    const char* args;  // {out}: the folder written in
    const char* refusal;  // part of the message; null: written
};

TEST(ToolOutputChecks, AnOutputNamedForAFormatTheCommandDoesNotWriteIsRefused) {
    const std::string dir = TestDir();
    const ExtensionCase cases[] = {
        {"decode {in} -o {out}/x.flac", "decode writes .wav (WAV), .raw (the bare data), .pcm (the bare data), not .flac"},
        {"decode {in} -o {out}/x.mp3", "not .mp3"},
        {"denoise {in} -o {out}/x.ogg", "denoise writes .wav (WAV)"},
        {"decode {in} -o {out}/x.aac", "not .aac"},
        {"encode {in} --codec ima -o {out}/x.aac", "not .aac of --codec ima"},
        {"encode {in} --codec alaw -o {out}/x.g726", "not .g726 of --codec alaw"},
        {"encode {in} --codec alaw -o {out}/x.m4a", "encode writes .wav (WAV), .raw (the bare data), .pcm (the bare "
                                                    "data), .aac (ADTS frames of --codec aac), .m4a (MP4 audio of "
                                                    "--codec aac), .g726"},
        {"encode {in} --codec alaw -o {out}/x.mp4", "not .mp4 of --codec alaw"},
        {"spectrogram {in} -o {out}/x.wav", "spectrogram writes .png (PNG), not .wav"},
        {"decode {in} --wav -o {out}/x.raw", "--wav contradicts the name's .raw"},
        {"encode {in} --codec aac --adts -o {out}/x.wav", "--raw contradicts the name's .wav"},
        {"decode {in} -o {out}/upper.WAV", nullptr},
        {"decode {in} -o {out}/no_extension", nullptr},
        {"decode {in} -o {out}/.hidden", nullptr},
        {"decode {in} --wav -o {out}/x.wav", nullptr},
        {"encode {in} --codec g726-32 -o {out}/x.g726", nullptr},
        {"spectrogram {in} -o {out}/x.PNG", nullptr},
    };
    for (const ExtensionCase& c : cases) {
        std::string args = c.args;
        args.replace(args.find("{in}"), 4, SpeechWav());
        args.replace(args.find("{out}"), 5, dir);
        // The folder is not emptied between the rows. An accepted row has to add exactly one name,
        // so the accepted rows must use different ones. A name like ".hidden" counts as having no
        // extension.
        const std::vector<std::string> before = FilesIn(dir);
        const ToolRun run = Tool(args + " -q");
        if (c.refusal == nullptr) {
            EXPECT_EQ(run.status, 0) << args << ": " << run.err;
            EXPECT_EQ(FilesIn(dir).size(), before.size() + 1) << args;
            continue;
        }
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << args << ": " << run.err;
        EXPECT_EQ(FilesIn(dir), before) << args;
    }
}

TEST(ToolInput, AFifoIsRefusedAtOnceAndOtherNonFilesSayWhatTheyAre) {
    const std::string dir = TestDir();
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No writer: a blocking open would never return.
    const auto started = std::chrono::steady_clock::now();
    // A tool that opened the FIFO would wait for a writer for ever. `timeout` ends it after 20 s,
    // so the mistake shows as a failed test and not as a hanging one; the limit of 10 s on the
    // next line then tells the two outcomes apart.
    const ToolRun run = Shell("timeout 20 {tool} info " + fifo);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(fifo + ": is a FIFO: the readers seek, so give a pipe as standard input ('-')"),
              std::string::npos) << run.err;
    const ToolRun decode = Shell("timeout 20 {tool} decode " + fifo + " -o " + dir + "/x.wav");
    EXPECT_EQ(decode.status, 1) << decode.err;
    EXPECT_NE(decode.err.find("is a FIFO"), std::string::npos) << decode.err;
    // A character device is read as it is: /dev/null holds no recording.
    const ToolRun null = Tool("info /dev/null");
    EXPECT_EQ(null.status, 1);
    EXPECT_NE(null.err.find("/dev/null: not a recording"), std::string::npos) << null.err;
    // The refused decode must not have left an output or a temporary file beside the FIFO.
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"pipe"});
}

TEST(ToolTimes, StartAndLengthTakeMillisecondsUnitsAndClocks) {
    const Decoded plain = DecodedSpeech("--start 1500 --length 2250");
    ASSERT_FALSE(plain.pcm.empty());
    // 8000 Hz in 16-bit mono is 16 bytes a millisecond, so 2250 ms are 36000 bytes. This fixes the
    // length of the reference before the other spellings are compared with it.
    EXPECT_EQ(plain.pcm.size(), 2250u * 16);
    const std::pair<const char*, const char*> same[] = {
        {"1500ms", "2250ms"}, {"1.5s", "2.25s"}, {"0:01.5", "0:02.250"}, {"00:00:01.500", "0:0:2.25"},
        {"1.50049s", "2.2504s"},  // rounded to the nearest millisecond
    };
    for (const auto& [start, length] : same) {
        EXPECT_EQ(DecodedSpeech(std::string("--start ") + start + " --length " + length).pcm, plain.pcm) << start;
    }
    // A length past the end: the rest of the recording.
    EXPECT_EQ(DecodedSpeech("--start 0:04 --length 90s").pcm.size(), Speech().size() - 4000u * 16);
    // Each value breaks one rule: "1.5" has a fraction but no unit, "1:60" has 60 seconds,
    // "1:2:3:4" has too many fields, "2.5ms" splits a millisecond, and the last does not fit an
    // integer. All must be refused as usage errors that quote the value as typed.
    for (const char* bad : {"1.5", "1:60", "1:2:3:4", "-5", "1,5s", "s", "ms", "1:", ":30", "1.5.2s", "2.5ms",
                            "99999999999999999999"}) {
        const ToolRun run = Tool("decode " + SpeechWav() + " -o " + TempDir() + "/t.wav --start " + bad);
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find("--start takes a time: milliseconds (1500), 1500ms, 1.5s, 1:30 or 00:01:30.250, not '" +
                               std::string(bad) + "'"),
                  std::string::npos) << bad << ": " << run.err;
    }
}

TEST(ToolInfo, DurationsShowAsAClockAndInSeconds) {
    // 1814.025 s at 1000 Hz, 8 bits: a clock past half an hour.
    const std::string long8 = WriteTemp("half_hour.wav", WaveFile(PcmFormat(1000, 1, 8), Bytes(1814025, 0x80)));
    const std::pair<std::string, const char*> cases[] = {
        {long8, "  duration    00:30:14.025 (1814.025 s)\n"},
        {WriteTemp("two_minutes.wav", WaveFile(PcmFormat(1000, 1, 8), Bytes(125001, 0x80))),
         "  duration    00:02:05.001 (125.001 s)\n"},
        {FixturePath("acm/msadpcm_sox_stereo.wav"), "  duration    00:00:01.000 (1.000 s)\n"},
    };
    for (const auto& [path, line] : cases) {
        const ToolRun run = Tool("info " + path);
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    }
}

TEST(ToolInfo, JsonGivesAnObjectForEveryInputAndFailsIfAnyFailed) {
    const std::string bad = WriteTemp("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string fifo = TempDir() + "/info_fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = Tool("info --json " + SpeechWav() + " /no/such.wav " + bad + " " + fifo + " " + SpeechWav());
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines;
    // Splits the output into lines without their line feeds. If the last line had none, the rest
    // of the text would be taken and the loop ended.
    for (size_t at = 0; at < run.out.size();) {
        const size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    // Five inputs, five lines: a failing one gets its own object in its place, so a script can
    // match output to input by position. An object for a recording names it under "file", one for
    // a failure under "path".
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(JsonField(lines[0], "file"), "\"" + SpeechWav() + "\"");
    EXPECT_EQ(lines[1], "{\"path\":\"/no/such.wav\",\"error\":\"cannot open: No such file or directory\","
                        "\"kind\":\"not_found\"}");
    EXPECT_EQ(JsonField(lines[2], "path"), "\"" + bad + "\"");
    EXPECT_EQ(JsonField(lines[2], "kind"), "\"not_a_recording\"");
    // The FIFO is reported with the same kind as a file that does not exist; the error text is
    // what tells the two apart.
    EXPECT_EQ(JsonField(lines[3], "kind"), "\"not_found\"");
    EXPECT_NE(lines[3].find("is a FIFO"), std::string::npos);
    // The first and the last input are the same recording, so equal lines show that the failures
    // in between had no effect on what follows.
    EXPECT_EQ(lines[4], lines[0]);
    // Every failure is told on standard error too.
    for (const std::string& path : {std::string("/no/such.wav"), bad, fifo}) {
        EXPECT_NE(run.err.find("zidovave: " + path + ": "), std::string::npos) << run.err;
    }
    EXPECT_EQ(Tool("info --json " + SpeechWav()).status, 0);
}

// The speech recording with its "data" chunk cut: the header declares all
// of it, the file holds `held` bytes; `sizeField` overrides the declared size.
std::string CutRecording(const std::string& name, size_t held, std::optional<uint32_t> sizeField = std::nullopt) {
    Bytes file = SlurpBytes(SpeechWav());
    const size_t sizeAt = DataSizeOffset(file);
    if (sizeField) {
        // Writes the override low byte first, as RIFF stores its sizes.
        for (int i = 0; i < 4; ++i) file[sizeAt + i] = static_cast<uint8_t>(*sizeField >> (8 * i));
    }
    // The audio starts 4 bytes after the start of its size field, and what is kept ends `held`
    // bytes after that. `held` should not exceed the data there is, as resize would fill the rest
    // with zeros.
    file.resize(sizeAt + 4 + held);
    return WriteTemp(name, file);
}

TEST(ToolTruncated, InfoSaysSoAndDecodeWritesWhatThereIsAndFails) {
    const size_t declared = Speech().size();
    const std::string cut = CutRecording("cut.wav", 20000);
    const ToolRun text = Tool("info " + cut);
    // For `info` a truncated file is a fact to report and ends with 0. For `decode` below it is a
    // failure with 1, though the audio that is there gets written.
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  truncated: the data chunk declares " + std::to_string(declared) +
                            " bytes, the file holds 20000\n"), std::string::npos) << text.out;
    const ToolRun json = Tool("info --json " + cut);
    EXPECT_NE(json.out.find("\"truncated\":{\"declared_bytes\":" + std::to_string(declared) + ",\"held_bytes\":20000}"),
              std::string::npos) << json.out;

    const std::string out = TempDir() + "/from_cut.wav";
    const ToolRun decode = Tool("decode " + cut + " -q -o " + out);
    EXPECT_EQ(decode.status, 1);
    EXPECT_NE(decode.err.find("zidovave: " + cut + ": truncated: the data chunk declares " + std::to_string(declared) +
                              " bytes, the file holds 20000; " + out + " holds what there is"),
              std::string::npos) << decode.err;
    const Bytes speech = Speech();
    // The output must hold all of the 20000 bytes present, which is 1250 ms, and nothing made up
    // for the part that was cut.
    EXPECT_EQ(ReadWav(out).data, Bytes(speech.begin(), speech.begin() + 20000));

    // A stream's size declares nothing; a whole file is not truncated.
    for (const std::string& whole : {CutRecording("stream.wav", declared, 0xFFFFFFFF), SpeechWav()}) {
        // Two files that could be mistaken for cut ones: a complete recording whose size field
        // says 0xFFFFFFFF, as a stream leaves it, and an ordinary one. Neither may be called
        // truncated, and decoding both must succeed.
        EXPECT_EQ(Tool("info " + whole).out.find("truncated"), std::string::npos) << whole;
        EXPECT_EQ(JsonField(Tool("info --json " + whole).out, "truncated"), "null") << whole;
        EXPECT_EQ(Tool("decode " + whole + " -q -o " + out).status, 0) << whole;
    }
}

// RF64 keeps the size of "data" in its "ds64" chunk: the container is named
// so, and a cut one is told as truncated by that 64-bit size.
TEST(ToolTruncated, Rf64TellsItsContainerAndItsCut) {
    const std::string whole = FixturePath("wav/rf64_ffmpeg_mono.wav");
    const ToolRun info = Tool("info " + whole);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  container   RF64/WAVE\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("truncated"), std::string::npos) << info.out;
    Bytes file = SlurpBytes(whole);
    const size_t dataAt = DataSizeOffset(file) + 4;
    // Takes the data to run to the end of the file, so the fixture must have "data" as its last
    // chunk. Half of it is then kept, while the sizes in the header still tell the whole.
    const size_t declared = file.size() - dataAt;
    file.resize(dataAt + declared / 2);
    const std::string cut = WriteTemp("cut_rf64.wav", file);
    const ToolRun text = Tool("info " + cut);
    EXPECT_NE(text.out.find("  truncated: the data chunk declares " + std::to_string(declared) +
                            " bytes, the file holds " + std::to_string(declared / 2) + "\n"), std::string::npos)
        << text.out;
}

// Runs the tool with standard error on a terminal; all it drew there.
std::string RunOnTerminal(const std::vector<std::string>& toolArgs) {
    // Opens a pseudo-terminal: the tool gets the terminal side as standard error and this process
    // reads the other. O_NOCTTY keeps the test from taking it as its controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "";
    const std::string terminal = ptsname(master);
    std::vector<std::string> args{ZV_TOOL};
    args.insert(args.end(), toolArgs.begin(), toolArgs.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    // The child does not need this end; with it closed there, this process alone holds it.
    posix_spawn_file_actions_addclose(&files, master);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    std::string drawn;
    char buffer[4096];
    // Reads until the tool has ended and its side of the terminal is closed, which Linux reports
    // as an error and not as an end of file, hence the test for > 0. This has to come before
    // waitpid: a tool that filled the terminal's buffer would block, and neither side would go on.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) drawn.append(buffer, static_cast<size_t>(n));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << drawn;
    close(master);
    return drawn;
}

TEST(ToolProgress, ShowsTimeTakenTimeLeftAndSpeedOnATerminal) {
    // Half an hour of speech, denoised and taken to 44100 Hz: some three
    // seconds of work on a quiet machine, well past the bar's first second.
    const Bytes speech = Speech();
    Bytes pcm;
    // Three hundred copies of 6.09 s are 1827 s of audio. On a machine so fast that the run ends
    // before the bar first appears, no line would be found and the count below would fail.
    for (int i = 0; i < 300; ++i) pcm.insert(pcm.end(), speech.begin(), speech.end());
    const std::string in = WriteTemp("progress_speech.wav", WaveFile(PcmFormat(8000, 1, 16), pcm));
    const std::string out = TempDir() + "/progress.wav";
    const std::string drawn = RunOnTerminal({"decode", in, "--denoise", "--rate", "44100", "-o", out});
    // "decoding [####   ]  40% 00:00:01 [00:00:02 left] 240.5x"
    size_t lines = 0;
    // Each redraw starts with "decoding [" and reaches to the next carriage return, so this visits
    // one state of the bar at a time.
    for (size_t at = 0; (at = drawn.find("decoding [", at)) != std::string::npos; ++at, ++lines) {
        const std::string line = drawn.substr(at, drawn.find('\r', at) - at);
        int percent = -1, h = -1, m = -1, sec = -1, lh = -1, lm = -1, ls = -1;
        double speed = 0;
        const size_t close = line.find("] ");
        ASSERT_NE(close, std::string::npos) << line;
        // All eight fields have to be read, so any change to the layout of the bar fails here. The
        // final "x" is not counted by sscanf.
        ASSERT_EQ(std::sscanf(line.c_str() + close + 2, "%d%% %d:%d:%d [%d:%d:%d left] %lfx", &percent, &h, &m, &sec,
                              &lh, &lm, &ls, &speed), 8) << line;
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Half an hour of audio goes faster than real time.
        EXPECT_GT(speed, 1.0) << line;
        // The bar waits a second before it first appears, so no state of it may show less than 1 s
        // taken.
        EXPECT_GE(h * 3600 + m * 60 + sec, 1) << line;
    }
    EXPECT_GT(lines, 0u) << drawn;
    // The bar is wiped at the end, and -q draws nothing.
    EXPECT_NE(drawn.rfind("\r\033[K"), std::string::npos);
    EXPECT_EQ(RunOnTerminal({"decode", in, "--denoise", "--rate", "44100", "-q", "-o", out}), "");
}

TEST(ToolPipes, ATerminalIsWrittenThrough) {
    // The WAV stream to the terminal on standard error (which turns its line feeds into CR LF).
    const std::string drawn = RunOnTerminal({"decode", SpeechWav(), "-q", "--length", "10", "-o", "/dev/stderr"});
    ASSERT_GE(drawn.size(), 44u);
    EXPECT_EQ(drawn.substr(0, 12), std::string("RIFF\xFF\xFF\xFF\xFFWAVE"));
    EXPECT_NE(drawn.find("data\xFF\xFF\xFF\xFF"), std::string::npos);
}

TEST(ToolErrors, FailuresOfEveryKindKeepTheirExitStatus) {
    // Usage errors (2) point at the help; every other kind ends with 1.
    const std::string cut = CutRecording("kinds_cut.wav", 100);
    const std::pair<std::string, int> cases[] = {
        {"info /no/such.wav", 1},
        {"info " + WriteTemp("kinds.txt", Bytes{'x'}), 1},
        {"decode " + cut + " -q -o " + TempDir() + "/kinds.wav", 1},
        {"decode " + SpeechWav() + " -o " + TempDir() + "/kinds.wav --start 99s", 1},
        {"decode " + SpeechWav() + " -o " + TempDir() + "/kinds.flac", 2},
    };
    for (const auto& [args, status] : cases) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, status) << args << ": " << run.err;
        // Holds in both directions: a usage error must point at the help, and a failure of another
        // kind must not.
        EXPECT_EQ(run.err.find("\nTry 'zidovave") != std::string::npos, status == 2) << args << ": " << run.err;
    }
}

}  // namespace
// The M4A file holds the ADTS stream's frames; its edit list leaves out the
// priming frame, so FFmpeg decodes it to the ADTS stream's samples less the
// first 1024 frames, and every input frame is there.
Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ToolEncode, M4aHoldsTheAdtsFramesLessThePrimingFrame) {
    struct Case {
        std::string input;
        uint16_t channels;
    };
    const Case cases[] = {{SpeechWav(), 1},
                          {WriteTemp("stereo16k.wav", WaveFile(PcmFormat(16000, 2, 16), Sine(16000, 2, 1.3, 440))), 2}};
    for (const Case& c : cases) {
        const std::string m4a = TempDir() + "/exchange.m4a", adts = TempDir() + "/exchange.aac";
        ASSERT_EQ(Tool("encode " + c.input + " -o " + m4a + " --codec aac -q").status, 0);
        ASSERT_EQ(Tool("encode " + c.input + " -o " + adts + " --codec aac -q").status, 0);
        const ToolRun probe = Tool("info " + m4a);
        EXPECT_EQ(probe.status, 1) << "an M4A file is no recording of the system";
        const std::string ffprobe = "ffprobe -v error -show_entries stream=codec_name,channels:format=format_name -of csv=p=0 ";
        // ffprobe prints the codec and the channel count in one line separated by a comma, so
        // "aac,1" checks both together. The container's name comes on its own.
        const std::string facts = Shell(ffprobe + m4a).out;
        EXPECT_NE(facts.find("aac," + std::to_string(c.channels)), std::string::npos) << facts;
        EXPECT_NE(facts.find("mp4"), std::string::npos) << facts;

        const std::string ffmpeg = "ffmpeg -nostdin -v error -i ";
        const Bytes fromM4a = AsBytes(Shell(ffmpeg + m4a + " -f s16le -").out);
        const Bytes fromAdts = AsBytes(Shell(ffmpeg + adts + " -f s16le -").out);
        // One AAC frame is 1024 samples per channel at 2 bytes each: 2048 bytes in mono and 4096
        // in stereo.
        const size_t priming = 1024 * 2 * c.channels;
        ASSERT_GT(fromAdts.size(), priming);
        EXPECT_EQ(fromM4a, Bytes(fromAdts.begin() + static_cast<std::ptrdiff_t>(priming), fromAdts.end())) << c.input;
        // The inputs are canonical WAV files with a header of 44 bytes, so the rest is the audio.
        // The decoded M4A must cover all of it and exceed it by less than one frame, the filling
        // of the last one.
        const size_t inputBytes = SlurpBytes(c.input).size() - 44;
        EXPECT_GE(fromM4a.size(), inputBytes) << c.input;
        EXPECT_LT(fromM4a.size(), inputBytes + priming) << c.input;
    }
    // The .m4a name is reserved for aac, so another codec with it is a usage error.
    EXPECT_EQ(Tool("encode " + SpeechWav() + " -o " + TempDir() + "/x.m4a --codec ima").status, 2);
}

}  // namespace zv::test
