// Every format the WAV reader takes, read as a caller reads it, against the
// raw decoding of the same "data" chunk in one call and, where one exists,
// an independent decoder: the whole reading, the duration, reads at other
// formats in requests of any size, and the tail after seeks. Recordings of
// minutes, with long silences, are made here at test time by our encoders
// and libgsm; small committed ones were made by independent tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "wav_recordings.h"

namespace zv::test {
namespace {

constexpr uint32_t kReadSizes[] = {320, 4000, 65536};

struct Case {
    const char* name;
    std::function<Bytes()> make;
    const char* reference;  // an independent decoder's PCM or digest, when there is one
    uint32_t frameSamples;  // of a block or frame: the tolerance of durations and seeks
    int lsb;                // how far a sample after a seek may lie from one pass (MPEG audio's synthesis: 1)
};

// A case shows by its name, not by its bytes (padding among them).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


std::vector<Case> Cases() {
    return {
        {"pcm16_stereo_44100", [] { return Pcm16Wave(Recording(44100, 2, 20, 4, 6), 44100, 2); }, nullptr, 1, 0},
        {"pcm8_mono_11025", [] { return Pcm8Wave(Recording(11025, 1, 30, 5, 10), 11025, 1); }, nullptr, 1, 0},
        {"alaw_mono_8000", [] { return LawWave(Recording(8000, 1, 180, 6, 30), 8000, 1, 6); }, nullptr, 1, 0},
        {"mulaw_stereo_8000", [] { return LawWave(Recording(8000, 2, 60, 6, 20), 8000, 2, 7); }, nullptr, 1, 0},
        {"private_mulaw_mono", [] { return LawWave(Recording(8000, 1, 60, 6, 20), 8000, 1, 0x4F41); }, nullptr, 1, 0},
        {"ima_256_mono", [] { return ImaWave(Recording(8000, 1, 240, 6, 30), 8000, 1, 256); }, nullptr, 505, 0},
        {"ima_2048_stereo", [] { return ImaWave(Recording(22050, 2, 45, 6, 10), 22050, 2, 2048); }, nullptr, 2041, 0},
        {"msadpcm_256_mono", [] { return MsAdpcmWave(Recording(8000, 1, 180, 6, 30), 8000, 1, 256); }, nullptr, 500, 0},
        {"msadpcm_1024_stereo", [] { return MsAdpcmWave(Recording(16000, 2, 40, 6, 10), 16000, 2, 1024); }, nullptr, 1012,
         0},
        {"g726_16k", [] { return G726Wave(Recording(8000, 1, 120, 6, 30), 16); }, nullptr, 4, 0},
        // Cut short: a seek's share of the data is no whole code group.
        {"g726_24k_cut", [] { return G726Wave(Recording(8000, 1, 60.001, 6, 10), 24, 100, 2); }, nullptr, 8,
         0},
        {"g726_40k", [] { return G726Wave(Recording(8000, 1, 60, 6, 10), 40); }, nullptr, 8, 0},
        {"private_g726_32k", [] { return G726Wave(Recording(8000, 1, 60, 6, 10), 32, 0x4F41); }, nullptr, 8,
         0},
        {"gsm_mono", [] { return GsmWave(Recording(8000, 1, 180, 6, 30)); }, nullptr, 320, 0},
        {"aac_8000_12k_silences", [] { return AacWaveOf(Recording(8000, 1, 120, 6, 30), 8000, 1, 12); }, nullptr, 1024,
         0},
        {"aac_11025_24k_silences", [] { return AacWaveOf(Recording(11025, 1, 60, 5, 20), 11025, 1, 24); }, nullptr, 1024,
         0},
        {"aac_16000_24k_silences", [] { return AacWaveOf(Recording(16000, 1, 180, 6, 40), 16000, 1, 24); }, nullptr,
         1024, 0},
        {"aac_16000_24k_speech", [] { return AacWaveOf(Recording(16000, 1, 30, 30, 0), 16000, 1, 24); }, nullptr, 1024,
         0},
        {"aac_16000_48k_stereo_silences", [] { return AacWaveOf(Recording(16000, 2, 60, 6, 20), 16000, 2, 48); },
         nullptr, 1024, 0},
        {"aac_44100_96k_silences", [] { return AacWaveOf(Recording(44100, 1, 30, 4, 10), 44100, 1, 96); }, nullptr,
         1024, 0},
        {"aac_ffmpeg_speech_silence", [] { return FixtureFile("aac/speech_silence_16k_mono_24k.wav"); },
         "aac/speech_silence_16k_mono_24k.faad.txt", 1024, 0},
        {"mp3_lame_8000", [] { return FixtureFile("acm/mp3_recording_8k_mono.wav"); },
         "acm/mp3_recording_8k_mono.mpg123.raw", 576, 1},
        {"mp3_lame_8000_repeated", [] { return Repeated("acm/mp3_recording_8k_mono.wav", 40); }, nullptr, 576,
         1},
    };
}

// The "data" chunk decoded in one call, then the end of the stream.
Bytes RawDecoded(WavFixture& wav, uint16_t channels, uint32_t rate) {
    void* decoder = nullptr;
    if (KtAudioDecRawDataOpen(wav.record(), channels, rate, 16, &decoder) != 1) return {};
    const uint32_t n = static_cast<uint32_t>(wav.data.size());
    Bytes out(KtAudioSrcSizeToDstSize(decoder, n));
    uint32_t used = 0, produced = 0, tail = 0;
    KtAudioDecRawData(decoder, wav.data.data(), n, &used, out.data(), static_cast<uint32_t>(out.size()), &produced);
    out.resize(produced);
    Bytes rest(KtAudioSrcSizeToDstSize(decoder, 0));
    KtAudioDecRawData(decoder, wav.data.data(), 0, &used, rest.data(), static_cast<uint32_t>(rest.size()), &tail);
    out.insert(out.end(), rest.begin(), rest.begin() + tail);
    KtAudioDecRawDataClose(decoder);
    return out;
}

class WavDifferential : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Bytes& file = MadeOnce(GetParam().name, GetParam().make);
        ASSERT_FALSE(file.empty());
        path_ = WriteTemp(std::string(GetParam().name) + ".wav", file);
        wav_ = WavParts(file);
        ASSERT_FALSE(wav_.data.empty());
        channels_ = wav_.record()->nChannels;
        rate_ = wav_.record()->nSamplesPerSec;
        Reader reader(path_, channels_, rate_, 16);
        ASSERT_TRUE(reader.opened());
        duration_ = KtAudioGetDuration(reader.get());
        whole_ = reader.ReadAll(4000);
        ASSERT_FALSE(whole_.empty());
    }
    uint32_t frameBytes() const { return 2u * channels_; }
    double frames() const { return static_cast<double>(whole_.size()) / frameBytes(); }

    std::string path_;
    WavFixture wav_;
    uint16_t channels_ = 0;
    uint32_t rate_ = 0;
    int32_t duration_ = 0;
    Bytes whole_;  // the whole reading at the decoded format
};

TEST_P(WavDifferential, WholeReadingIsTheRawDecodingAndTheReference) {
    const Bytes raw = RawDecoded(wav_, channels_, rate_);
    EXPECT_EQ(whole_.size(), raw.size());
    EXPECT_TRUE(whole_ == raw) << "the reading differs from the raw decoding of its data";
    const char* reference = GetParam().reference;
    if (reference == nullptr) {
        if (wav_.record()->wFormatTag != 0x4147) return;
        // libfaad2 called directly on the same frames.
        const std::vector<int16_t> faad = FaadDecode(wav_.data, rate_, channels_);
        EXPECT_EQ(whole_.size(), faad.size() * 2);
        EXPECT_TRUE(Samples16(whole_) == faad) << "the reading differs from libfaad2";
    } else if (std::string(reference).find(".faad.txt") != std::string::npos) {
        const ReferenceDigest digest = ReadDigest(reference);
        EXPECT_EQ(whole_.size(), digest.samples * 2);
        EXPECT_EQ(Fnv1a64(whole_.data(), whole_.size()), digest.hash);
    } else {
        EXPECT_TRUE(whole_ == ReadFixture(reference)) << "the reading differs from " << reference;
    }
}

TEST_P(WavDifferential, DurationIsTheDecodedLengthWithinOneBlock) {
    const double decodedMs = frames() * 1000 / rate_;
    const double blockMs = GetParam().frameSamples * 1000.0 / rate_;
    EXPECT_NEAR(duration_, decodedMs, blockMs + 1) << frames() << " frames decoded";
}

TEST_P(WavDifferential, ConvertedReadsDoNotDependOnTheRequestSize) {
    struct Output {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    const Output outputs[] = {{1, rate_ == 16000 ? 8000u : 16000u, 16}, {2, 44100, 8}};
    for (const Output& o : outputs) {
        Bytes first;
        for (const uint32_t size : kReadSizes) {
            Reader reader(path_, o.channels, o.rate, o.bits);
            ASSERT_TRUE(reader.opened());
            const Bytes read = reader.ReadAll(size);
            if (first.empty()) {
                first = read;
                const double expected = frames() * o.rate / rate_;
                EXPECT_NEAR(static_cast<double>(read.size()) / (o.channels * o.bits / 8), expected, 1 + expected / 1e6)
                    << o.rate << " Hz";
            }
            EXPECT_TRUE(read == first) << o.rate << " Hz " << o.channels << " ch " << o.bits << " bits in requests of "
                                       << size;
        }
    }
}

TEST_P(WavDifferential, TailAfterASeekIsTheTailOfTheWholeReading) {
    Reader reader(path_, channels_, rate_, 16);
    ASSERT_TRUE(reader.opened());
    for (const int32_t t : {1300, duration_ / 2, duration_ - duration_ / 10, duration_ / 3}) {
        ASSERT_EQ(KtAudioSeekToTime(reader.get(), t), 1) << t;
        const uint32_t reported = KtAudioGetTime(reader.get());
        const std::vector<int16_t> tail = Samples16(reader.ReadAll(4000));
        const std::vector<int16_t> all = Samples16(whole_);
        ASSERT_LE(tail.size(), all.size()) << t;
        // It starts on the block or frame that holds the time, at the time
        // reported, with the samples of the whole reading from there on.
        const double landed = static_cast<double>(all.size() - tail.size()) / channels_;
        const double sample = static_cast<double>(t) * rate_ / 1000, frame = GetParam().frameSamples;
        EXPECT_LE(landed, sample + 1) << t;
        EXPECT_GT(landed, sample - frame - 1) << t;
        EXPECT_NEAR(reported, landed * 1000 / rate_, 1.0) << t;
        const size_t offset = all.size() - tail.size();
        size_t differing = 0;
        for (size_t i = 0; i < tail.size(); ++i) differing += std::abs(tail[i] - all[offset + i]) > GetParam().lsb;
        EXPECT_EQ(differing, 0u) << "after a seek to " << t << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, WavDifferential, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
