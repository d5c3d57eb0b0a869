// The zidovave tool run as a user runs it: subcommands on recordings built
// here, the files they write read back through the library's reader, every
// error path with its message and exit status.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "riff_builder.h"
#include "test_support.h"

namespace zv::test {
namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes SlurpBytes(const std::string& path) {
    const std::string s = Slurp(path);
    return Bytes(s.begin(), s.end());
}

// Runs the tool with the arguments (already quoted where needed).
ToolRun Tool(const std::string& args) {
    const std::string out = TempDir() + "/stdout", err = TempDir() + "/stderr";
    const std::string command = std::string(ZV_TOOL) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

// The embedded sample: 6 s of speech, 8000 Hz 16-bit mono.
Bytes Speech() { return SlurpBytes(std::string(ZV_FIXTURES_DIR) + "/../../tools/sample/speech_8k.raw"); }

std::string SpeechWav() {
    static const std::string path = WriteTemp("speech.wav", WaveFile(PcmFormat(8000, 1, 16), Speech()));
    return path;
}

// A sine of `hz` at half scale in every channel, interleaved 16-bit.
Bytes Sine(uint32_t rate, uint16_t channels, double seconds, double hz) {
    Bytes pcm;
    const auto frames = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(16384 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
        for (uint16_t c = 0; c < channels; ++c) PutLe16(pcm, static_cast<uint16_t>(s));
    }
    return pcm;
}

// All a codec object of the library makes of the coded bytes, decoded in
// one buffer as far as it takes them.
Bytes CodecDecoding(AudioCodecType type, WAVEFORMATEX coded, WAVEFORMATEX pcm, const Bytes& stream, size_t skip = 0) {
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    Bytes out;
    if (codec == nullptr) return out;
    if (codec->Open(&coded, &pcm) == 1) {
        Bytes src(stream.begin() + static_cast<long>(skip), stream.end()), dst(8 << 20);
        ACMSTREAMHEADER h = StreamHeader(src.data(), static_cast<uint32_t>(src.size()), dst.data(),
                                         static_cast<uint32_t>(dst.size()));
        if (codec->Decode(&h) == 0) out.assign(dst.begin(), dst.begin() + h.cbDstLengthUsed);
        codec->Close();
    }
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
    return out;
}

// Text chunks of a PNG file by keyword.
std::map<std::string, std::string> PngTexts(const Bytes& png) {
    std::map<std::string, std::string> texts;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = (uint32_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        if (at + 12 + n > png.size()) break;
        if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) == "tEXt") {
            const std::string body(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + n));
            const size_t zero = body.find('\0');
            if (zero != std::string::npos) texts[body.substr(0, zero)] = body.substr(zero + 1);
        }
        at += 12 + n;
    }
    return texts;
}

// What the library's own reader delivers for the file at that shape, from `startMs` on.
Bytes ReaderPcm(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits, int32_t startMs = 0) {
    void* reader = nullptr;
    if (KtAudioOpenA(path.c_str(), channels, rate, bits, &reader) != 1) return {};
    if (startMs != 0) KtAudioSeekToTime(reader, startMs);
    Bytes pcm, buffer(65536);
    uint32_t n = 0;
    while (KtAudioReadData(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &n) == 1 && n > 0) {
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n);
    }
    KtAudioClose(reader);
    return pcm;
}

struct WavParts {
    WAVEFORMATEX format{};
    Bytes extra;
    Bytes data;
};

// Walks the chunks of a RIFF/WAVE file written by the tool.
WavParts ReadWav(const std::string& path) {
    const Bytes file = SlurpBytes(path);
    WavParts wav;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12) return wav;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "WAVE");
    EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t{file[7]} << 24), file.size() - 8);
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (uint32_t{file[at + 7]} << 24);
        const size_t body = at + 8, n = std::min<size_t>(size, file.size() - body);
        const std::string id(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4);
        if (id == "fmt ") {
            std::memcpy(&wav.format, &file[body], std::min<size_t>(n, sizeof(wav.format)));
            if (n > sizeof(WAVEFORMATEX)) wav.extra.assign(file.begin() + static_cast<long>(body + 18), file.begin() + static_cast<long>(body + n));
        } else if (id == "data") {
            wav.data.assign(file.begin() + static_cast<long>(body), file.begin() + static_cast<long>(body + n));
        }
        at = body + n + (n & 1);
    }
    return wav;
}

// Best SNR of `decoded` against `reference` over delays up to 4096 samples.
double AlignedSnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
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

double Rms(const std::vector<int16_t>& s, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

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
    for (const std::string command : {"", "info ", "decode ", "encode ", "denoise ", "spectrogram "}) {
        const ToolRun run = Tool(command + "--help");
        EXPECT_EQ(run.status, 0) << command;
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
    for (uint16_t v : {2026, 12, 3, 23, 15, 4, 5, 678}) PutLe16(start, v);
    Bytes kttz(KTTZ_RECORD_SIZE);
    for (size_t i = 0; i < kttz.size(); ++i) kttz[i] = static_cast<uint8_t>(i * 7);
    const Bytes data(16000 * 3 / 2, 0x11);  // 1.5 s
    const std::string tagged = WriteTemp(
        "tagged.wav", Container("RIFF", "WAVE",
                                {Container("LIST", "INFO", {Chunk("ORN ", start), Chunk("KTTZ", kttz)}),
                                 Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true)), Chunk("data", data)}));
    const std::string adpcm = FixturePath("acm/msadpcm_sox_stereo.wav");

    const ToolRun run = Tool("info --json " + tagged + " " + adpcm);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"file\":\"" + tagged +
                  "\",\"container\":\"RIFF/WAVE\",\"format\":{\"tag\":1,\"name\":\"PCM\",\"rate\":8000,\"channels\":1,"
                  "\"bits\":16,\"block_align\":2},\"duration_ms\":1500,\"start_time\":\"2026-12-23T15:04:05.678\","
                  "\"kttz\":true,\"data_bytes\":24000}\n"
                  "{\"file\":\"" + adpcm +
                  "\",\"container\":\"RIFF/WAVE\",\"format\":{\"tag\":2,\"name\":\"MS ADPCM\",\"rate\":8000,"
                  "\"channels\":2,\"bits\":4,\"block_align\":512},\"duration_ms\":1000,\"start_time\":null,"
                  "\"kttz\":false,\"data_bytes\":8192}\n");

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
    EXPECT_EQ(wav.data, ReaderPcm(in, 1, 16000, 8));
    EXPECT_GT(wav.data.size(), 15000u);

    // A stretch from 250 ms, 500 ms long, as raw PCM on standard output.
    const ToolRun part = Tool("decode " + in + " --start 250 --length 500 -o -");
    ASSERT_EQ(part.status, 0) << part.err;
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
    EXPECT_NE(clean.data, wav.data);
}

struct CodecCase {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    double minSnrDb;  // of the decoded audio against the input; NAN: not a waveform coder
};

void PrintTo(const CodecCase& s, std::ostream* os) { *os << s.name; }

class ToolEncode : public ::testing::TestWithParam<CodecCase> {};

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
    if (std::isnan(c.minSnrDb)) {
        // A perceptual coder keeps the level of the speech, not its waveform.
        const double ratio = Rms(decoded, 0, decoded.size()) / Rms(reference, 0, reference.size());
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
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ToolEncode, AdtsWithoutContainerAndTheBitRateAsked) {
    const std::string adts = TempDir() + "/speech.aac";
    const ToolRun run = Tool("encode " + SpeechWav() + " -o " + adts + " --codec aac --adts --bitrate 24000");
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes bytes = SlurpBytes(adts);
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1] & 0xF6, 0xF0);
    // 6.09 s at 24 kbit/s, within the encoder's rate control.
    const double kbits = bytes.size() * 8 / 6.09 / 1000;
    EXPECT_GT(kbits, 16);
    EXPECT_LT(kbits, 32);
}

struct ConversionCase {
    const char* input;  // "stereo44k", "mono16k" or "mono8k"
    const char* args;
    int status;
    const char* message;  // the whole of standard error
    uint32_t rate;        // of the WAV written
    uint16_t channels;
};

TEST(ToolEncode, SaysWhatItConvertsAndTakesTheShapeAsked) {
    const std::map<std::string, std::string> inputs = {
        {"stereo44k", WriteTemp("stereo44k.wav", WaveFile(PcmFormat(44100, 2, 16), Sine(44100, 2, 0.5, 440)))},
        {"mono16k", WriteTemp("mono16k.wav", WaveFile(PcmFormat(16000, 1, 16), Sine(16000, 1, 0.5, 440)))},
        {"mono8k", WriteTemp("mono8k.wav", WaveFile(PcmFormat(8000, 1, 16), Sine(8000, 1, 0.5, 440)))}};
    const ConversionCase cases[] = {
        {"stereo44k", "--codec alaw", 0, "$IN (44100 Hz stereo) is encoded as 8000 Hz mono: alaw takes 8000 Hz mono only\n",
         8000, 1},
        {"mono16k", "--codec g726-32", 0,
         "$IN (16000 Hz mono) is encoded as 8000 Hz mono: g726-32 takes 8000 Hz mono only\n", 8000, 1},
        {"stereo44k", "--codec ulaw -q", 0, "", 8000, 1},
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
        {"mono8k", "--codec alaw --rate 16000", 2, "alaw takes 8000 Hz mono only", 0, 0},
        {"mono8k", "--codec g726-16 --channels 2", 2, "g726-16 takes 8000 Hz mono only", 0, 0},
        {"mono8k", "--codec aac --rate 17000", 2, "aac takes 1 or 2 channels at 7350, 8000, 11025", 0, 0},
        {"mono8k", "--codec ima --channels 3", 2, "--channels takes a whole number from 1 to 2", 0, 0},
    };
    for (const ConversionCase& c : cases) {
        const std::string in = inputs.at(c.input), out = TempDir() + "/converted.wav";
        std::remove(out.c_str());
        const ToolRun run = Tool("encode " + in + " -o " + out + " " + c.args);
        EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
        std::string message = c.message;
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
    uint32_t seed = 12345;
    for (int16_t& s : speech) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 20) - 2048;
        s = static_cast<int16_t>(std::clamp(s / 2 + noise, -32768, 32767));
    }
    Bytes wide(speech.size() * 2), narrow(speech.size());
    std::memcpy(wide.data(), speech.data(), wide.size());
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
    for (size_t i = 0; i + 1 < speech.size(); i += 2) stereo.insert(stereo.end(), {speech[i], speech[i + 1], 0, 0});
    const std::string in = WriteTemp("two_parties.wav", WaveFile(PcmFormat(8000, 2, 16), stereo));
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
        EXPECT_LT(Rms(right, 0, right.size()), speechRms / 1000) << command;
    }
}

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
        MpegCase{"l2_24k_mono.mp2", "MPEG-2 layer II, 24000 Hz, 1 channel, 64 kbit/s, header none", 24000, 1}),
    [](const ::testing::TestParamInfo<MpegCase>& info) {
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(ToolMpeg, JsonTellsTheStreamsFields) {
    const ToolRun run = Tool("info --json " + FixturePath("mpa/l3_vbr_44k_stereo.mp3"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"format\":{\"name\":\"MPEG-1 layer III\",\"version\":\"1\",\"layer\":3,\"rate\":44100,"
                           "\"channels\":2,\"bitrate_kbps\":null,\"vbr\":true,\"header\":\"Xing\"}"),
              std::string::npos)
        << run.out;
}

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

TEST_P(ToolBareFiles, InfoTellsThemAndDecodeEqualsTheCodecsOwnDecoding) {
    const BareCase& c = GetParam();
    const std::string in = FixturePath(c.file);
    const ToolRun info = Tool("info " + in + " " + c.args);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(std::string("  format      ") + c.format + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("(" + std::to_string(c.durationMs) + " ms)"), std::string::npos) << info.out;

    const ToolRun decode = Tool("decode " + in + " " + c.args + " -o -");
    ASSERT_EQ(decode.status, 0) << decode.err;
    WAVEFORMATEX coded{};
    coded.wFormatTag = c.tag;
    coded.nChannels = c.channels;
    coded.nSamplesPerSec = c.rate;
    coded.nAvgBytesPerSec = c.bytesPerSecond;
    coded.nBlockAlign = c.tag == 100 ? static_cast<uint16_t>(c.bytesPerSecond * 240 / 8000) : 1;
    coded.wBitsPerSample = c.tag == 100 ? static_cast<uint16_t>(c.bytesPerSecond / 1000) : 0;
    Bytes record(sizeof coded);
    std::memcpy(record.data(), &coded, sizeof coded);
    Bytes pcm = Bytes(decode.out.begin(), decode.out.end());
    Bytes reference;
    if (c.tag == 100) {
        // G.726 carries its samples per block in the record's extra word.
        struct {
            WAVEFORMATEX f;
            uint16_t samples;
        } __attribute__((packed)) g726{coded, 240};
        g726.f.cbSize = 2;
        IOrnAudio* codec = OrnAudioCreate(c.codec, ORN_AUDIO_VERSION);
        WAVEFORMATEX out = PcmFormat(c.rate, c.channels, 16);
        ASSERT_EQ(codec->Open(&g726.f, &out), 1);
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
    ASSERT_GT(reference.size(), 1000u);
    EXPECT_EQ(pcm, reference);

    // At another shape: what the library's PCM converter makes of the same decoding.
    const ToolRun mono8k = Tool("decode " + in + " " + c.args + " --rate 8000 --channels 1 -o -");
    ASSERT_EQ(mono8k.status, 0) << mono8k.err;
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
        std::string name = std::string(info.param.file).substr(std::string(info.param.file).find('/') + 1);
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(ToolBareFiles, WhatEncodeWritesBareTheToolReadsBack) {
    const std::string adts = TempDir() + "/back.aac", g726 = TempDir() + "/back.g726";
    ASSERT_EQ(Tool("encode " + SpeechWav() + " -o " + adts + " --codec aac --adts -q").status, 0);
    ASSERT_EQ(Tool("encode " + SpeechWav() + " -o " + g726 + " --codec g726-40 --raw -q").status, 0);
    const ToolRun info = Tool("info --json " + adts);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"container\":\"ADTS\",\"format\":{\"name\":\"AAC-LC\",\"rate\":8000,\"channels\":1,"),
              std::string::npos)
        << info.out;
    for (const std::string& file : {adts, g726}) {
        const ToolRun decode = Tool("decode " + file + " --bitrate 40000 -o -");
        ASSERT_EQ(decode.status, 0) << file << ": " << decode.err;
        const std::vector<int16_t> reference = Samples16(Speech());
        const std::vector<int16_t> decoded = Samples16(Bytes(decode.out.begin(), decode.out.end()));
        EXPECT_GE(decoded.size(), reference.size()) << file;
        EXPECT_LE(decoded.size(), reference.size() + 2048) << file;
        const double ratio = Rms(decoded, 0, decoded.size()) / Rms(reference, 0, reference.size());
        EXPECT_GT(ratio, 0.5) << file;
        EXPECT_LT(ratio, 2.0) << file;
    }
    const ToolRun bare = Tool("info " + g726);
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(bare.err.find(g726 + ": bare G.726 code words carry no bit rate: give --bitrate 16000, 24000, 32000 or "
                                   "40000"),
              std::string::npos)
        << bare.err;
}

TEST(ToolSpectrogram, WritesAPngOfOneOrTwoPanelsUpToTheStreamsNyquistFrequency) {
    struct Case {
        std::string file;
        std::string flags;
        uint32_t height;
        std::string description;  // of the PNG's text chunk
    };
    const std::string mp3 = FixturePath("mpa/l3_cbr_44k_stereo.mp3");
    for (const Case& c : {Case{SpeechWav(), "", 497, "0 to 4000 Hz over 6.090 s, -120 to 0 dBFS"},
                          Case{SpeechWav(), "--denoise", 956, "0 to 8000 Hz over 6.090 s, -120 to 0 dBFS"},
                          Case{mp3, "", 497, "0 to 22050 Hz over 0.548 s, -120 to 0 dBFS"}}) {
        const std::string png = TempDir() + "/spectrogram" + c.flags + ".png";
        const ToolRun run = Tool("spectrogram " + c.file + " -o " + png + " " + c.flags);
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes bytes = SlurpBytes(png);
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
        auto be32 = [&bytes](size_t at) {
            return (uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        };
        EXPECT_EQ(be32(16), 1020u) << c.file << c.flags;
        EXPECT_EQ(be32(20), c.height) << c.file << c.flags;
        const std::map<std::string, std::string> texts = PngTexts(bytes);
        EXPECT_EQ(texts.count("Title") ? texts.at("Title") : "", c.file);
        EXPECT_EQ(texts.count("Description") ? texts.at("Description") : "", c.description) << c.file << c.flags;
    }
}

struct ErrorCase {
    const char* args;  // $IN: a valid recording, $BAD: a text file
    int status;
    const char* message;  // part of the message on standard error
};

TEST(ToolErrors, EachFailureNamesItsCauseWithItsExitStatus) {
    const std::string bad = WriteTemp("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const ErrorCase cases[] = {
        {"info $BAD", 1, "notes.txt: not a recording that any reader accepts"},
        {"decode /no/such/file.wav -o $TMP/x.wav", 1, "/no/such/file.wav: cannot open: No such file or directory"},
        {"decode $IN -o /no/such/dir/x.wav", 1, "/no/such/dir/x.wav: cannot create"},
        {"decode $IN -o $TMP/x.wav --start 999999", 1, "cannot seek to 999999 ms"},
        {"encode $IN -o $TMP/x.wav --codec mp3", 2, "unknown codec 'mp3'"},
        {"encode $IN -o $TMP/x.wav", 2, "needs --codec"},
        {"encode $IN -o $TMP/x.wav --codec ima --bitrate 32000", 2, "--bitrate applies to aac only"},
        {"decode $IN", 2, "needs -o"},
        {"decode $IN -o $TMP/x.wav --rate fast", 2, "--rate takes a whole number"},
        {"decode $IN -o $TMP/x.wav --bits 12", 2, "--bits takes 8 or 16"},
        {"decode $IN -o $TMP/x.wav --speed 2", 2, "unknown option --speed"},
        {"decode $IN -o", 2, "option -o needs a value"},
        {"info", 2, "info needs at least one FILE"},
        {"transcode $IN", 2, "unknown command 'transcode'"},
    };
    for (const ErrorCase& c : cases) {
        std::string args = c.args;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"$IN", SpeechWav()}, {"$BAD", bad},
                                         {"$TMP", TempDir()}}) {
            for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), value);
        }
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err.rfind("zidovave: ", 0), 0u) << c.args << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("Try 'zidovave --help'"), std::string::npos) << c.args;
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
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"taken"});
    EXPECT_TRUE(FilesIn(target).empty());
}

TEST(ToolDemo, RunsEveryCodecOnTheEmbeddedSample) {
    const ToolRun run = Tool("");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("identical to the sample"), std::string::npos) << run.out;
    for (const char* title : {"PCM 16-bit", "IMA ADPCM", "MS ADPCM", "G.711 A-law", "G.711 mu-law", "G.726 16k",
                              "G.726 24k", "G.726 32k", "G.726 40k", "AAC-LC"}) {
        const size_t row = run.out.find(std::string("\n") + title + " ");
        ASSERT_NE(row, std::string::npos) << title;
        EXPECT_EQ(run.out.substr(row, run.out.find('\n', row + 1) - row).find("failed"), std::string::npos) << title;
    }
}

}  // namespace
}  // namespace zv::test
