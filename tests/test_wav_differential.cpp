// Every format the WAV reader takes, read as a caller reads it, against the
// raw decoding of the same "data" chunk in one call and, where one exists,
// an independent decoder: the whole reading, the duration, reads at other
// formats in requests of any size, and the tail after seeks. Recordings of
// minutes, with long silences, are made here at test time by our encoders
// and libgsm; small committed ones were made by independent tools.
#include <gsm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "codec/orn_aac.h"
#include "core/g711.h"
#include "core/g72x_state.h"
#include "core/ima_adpcm_block_coder.h"
#include "core/ms_adpcm_block_coder.h"
#include "wav_fixture.h"
#include "wav_reader_support.h"

namespace zv::test {
namespace {

constexpr uint32_t kSpeechRate = 8000;
constexpr uint32_t kReadSizes[] = {320, 4000, 65536};

// Speech of the embedded sample, held to `rate` and `channels` (the second
// channel a little later), in runs of `speech` seconds, each followed by
// `silence` seconds, `seconds` in all.
std::vector<int16_t> Recording(uint32_t rate, uint16_t channels, double seconds, double speech, double silence) {
    static const std::vector<int16_t> sample = Samples16(ReadFixture("../../tools/sample/speech_8k.raw"));
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> pcm(frames * channels, 0);
    const double period = speech + silence;
    for (size_t i = 0; i < frames && !sample.empty(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (std::fmod(t, period) >= speech) continue;
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const size_t at = static_cast<size_t>((t + 0.37 * ch) * kSpeechRate) % sample.size();
            pcm[i * channels + ch] = sample[at];
        }
    }
    return pcm;
}

Bytes Pcm16Wave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    Bytes data(pcm.size() * 2);
    std::memcpy(data.data(), pcm.data(), data.size());
    return WaveFile(PcmFormat(rate, channels, 16), data);
}

Bytes Pcm8Wave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    Bytes data;
    for (const int16_t s : pcm) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    return WaveFile(PcmFormat(rate, channels, 8), data);
}

// G.711 under its tag, or mu-law under the private tag.
Bytes LawWave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint16_t tag) {
    const bool alaw = tag == 6;
    Bytes data(pcm.size());
    const int32_t count = static_cast<int32_t>(pcm.size());
    if (alaw) {
        core::LinearToALaw(pcm.data(), count, data.data());
    } else {
        core::LinearToMuLaw(pcm.data(), count, data.data());
    }
    return WaveFile(FormatRecord(tag, channels, rate, rate * channels, channels, 8), data, {});
}

Bytes ImaWave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint16_t align) {
    const int32_t perBlock = core::ImaAdpcmBlockCoder::SamplesPerBlock(align, channels);
    core::ImaAdpcmBlockCoder coder;
    Bytes data;
    const size_t frames = pcm.size() / channels;
    for (size_t at = 0; at < frames; at += perBlock) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(perBlock, frames - at));
        Bytes block(align, 0);
        data.insert(data.end(), block.begin(),
                    block.begin() + coder.EncodeBlock(pcm.data() + at * channels, n, channels, block.data()));
    }
    Bytes extra;
    PutLe16(extra, static_cast<uint32_t>(perBlock));
    return WaveFile(FormatRecord(17, channels, rate, align * rate / perBlock, align, 4), data, extra);
}

Bytes MsAdpcmWave(std::vector<int16_t> pcm, uint32_t rate, uint16_t channels, uint16_t align) {
    const int32_t perBlock = core::MsAdpcmBlockCoder::SamplesPerBlock(align, channels);
    pcm.resize((pcm.size() / channels + perBlock - 1) / perBlock * perBlock * channels, 0);
    core::MsAdpcmBlockCoder coder;
    Bytes data(pcm.size() / channels / perBlock * align);
    for (size_t b = 0; b < data.size() / align; ++b) {
        coder.EncodeBlock(pcm.data() + b * perBlock * channels, channels, align, data.data() + b * align);
    }
    return WaveFile(FormatRecord(2, channels, rate, align * rate / perBlock, align, 4), data,
                    MsAdpcmExtra(static_cast<uint16_t>(perBlock)));
}

// G.726 code words packed least significant bit first under tag 100 or
// the private tag, and `cut` bytes of a last code group cut short.
Bytes G726Wave(const std::vector<int16_t>& pcm, uint32_t kbps, uint16_t tag = 100, uint32_t cut = 0) {
    core::g72x_state coder;
    coder.Init(static_cast<int32_t>(kbps / 8));
    Bytes data(pcm.size());
    data.resize(static_cast<size_t>(coder.EncodeBuffer(pcm.data(), static_cast<int32_t>(pcm.size()), data.data())));
    data.resize(data.size() + cut, 0);
    return WaveFile(FormatRecord(tag, 1, 8000, kbps * 125, 1, static_cast<uint16_t>(kbps / 8)), data, {});
}

// GSM 06.10 by libgsm in the WAV #49 packing: two frames a 65-byte block.
Bytes GsmWave(std::vector<int16_t> pcm) {
    pcm.resize((pcm.size() + 319) / 320 * 320, 0);
    gsm handle = gsm_create();
    int wav49 = 1;
    gsm_option(handle, GSM_OPT_WAV49, &wav49);
    Bytes data(pcm.size() / 320 * 65);
    for (size_t b = 0; b < data.size() / 65; ++b) {
        gsm_encode(handle, pcm.data() + b * 320, data.data() + b * 65);
        gsm_encode(handle, pcm.data() + b * 320 + 160, data.data() + b * 65 + 32);
    }
    gsm_destroy(handle);
    Bytes extra;
    PutLe16(extra, 320);
    return WaveFile(FormatRecord(49, 1, 8000, 1625, 65, 0), data, extra);
}

// AAC-LC by our encoder, in a record with the byte rate of the bit rate.
Bytes AacWaveOf(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint32_t kbps) {
    codec::COrnAAC encoder;
    WAVEFORMATEX in = PcmFormat(rate, channels, 16);
    WAVEFORMATEX out = AacFormat(rate, channels, kbps * 125);
    if (encoder.Open(&in, &out) != 1) return {};
    Bytes stream(pcm.size() * 2 + 65536);
    ACMSTREAMHEADER h = StreamHeader(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), stream.data(),
                                     static_cast<uint32_t>(stream.size()));
    if (encoder.Encode(&h) != 0) return {};
    stream.resize(h.cbDstLengthUsed);
    return AacWave(AdtsFrames(stream), rate, channels, kbps * 125);
}

Bytes FixtureFile(const char* name) { return ReadFixture(name); }

// A recording's "data" chunk repeated to `times` its length, in its own record.
Bytes Repeated(const char* name, uint32_t times) {
    WavFixture wav = ReadWavFixture(name);
    Bytes data;
    for (uint32_t i = 0; i < times; ++i) data.insert(data.end(), wav.data.begin(), wav.data.end());
    const Bytes extra(wav.format.begin() + sizeof(WAVEFORMATEX), wav.format.end());
    return WaveFile(*wav.record(), data, extra);
}

struct Case {
    const char* name;
    std::function<Bytes()> make;
    const char* reference;  // an independent decoder's PCM or digest, when there is one
    uint32_t frameSamples;  // of a block or frame: the tolerance of durations and seeks
    uint32_t settle;        // samples after a seek before the decoder's state matches one pass
    bool landsAfter = false;  // a seek lands on the next frame after the time's share of the data
};

// A case shows by its name, not by its bytes (padding among them).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Decoding state that a seek starts afresh settles within these (measured
// on this speech: GSM up to 1801 samples, G.726 up to 7.5 s).
constexpr uint32_t kAacSettle = 2048;
constexpr uint32_t kGsmSettle = 4000;
constexpr uint32_t kG726Settle = 10 * 8000;
constexpr uint32_t kMp3Settle = 12 * 576;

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
        {"g726_16k", [] { return G726Wave(Recording(8000, 1, 120, 6, 30), 16); }, nullptr, 4, kG726Settle},
        // Cut short: a seek's share of the data is no whole code group.
        {"g726_24k_cut", [] { return G726Wave(Recording(8000, 1, 60.001, 6, 10), 24, 100, 2); }, nullptr, 8,
         kG726Settle},
        {"g726_40k", [] { return G726Wave(Recording(8000, 1, 60, 6, 10), 40); }, nullptr, 8, kG726Settle},
        {"private_g726_32k", [] { return G726Wave(Recording(8000, 1, 60, 6, 10), 32, 0x4F41); }, nullptr, 8,
         kG726Settle},
        {"gsm_mono", [] { return GsmWave(Recording(8000, 1, 180, 6, 30)); }, nullptr, 320, kGsmSettle},
        {"aac_8000_12k_silences", [] { return AacWaveOf(Recording(8000, 1, 120, 6, 30), 8000, 1, 12); }, nullptr, 1024,
         kAacSettle},
        {"aac_11025_24k_silences", [] { return AacWaveOf(Recording(11025, 1, 60, 5, 20), 11025, 1, 24); }, nullptr, 1024,
         kAacSettle},
        {"aac_16000_24k_silences", [] { return AacWaveOf(Recording(16000, 1, 180, 6, 40), 16000, 1, 24); }, nullptr,
         1024, kAacSettle},
        {"aac_16000_24k_speech", [] { return AacWaveOf(Recording(16000, 1, 30, 30, 0), 16000, 1, 24); }, nullptr, 1024,
         kAacSettle},
        {"aac_16000_48k_stereo_silences", [] { return AacWaveOf(Recording(16000, 2, 60, 6, 20), 16000, 2, 48); },
         nullptr, 1024, kAacSettle},
        {"aac_44100_96k_silences", [] { return AacWaveOf(Recording(44100, 1, 30, 4, 10), 44100, 1, 96); }, nullptr,
         1024, kAacSettle},
        {"aac_ffmpeg_speech_silence", [] { return FixtureFile("aac/speech_silence_16k_mono_24k.wav"); },
         "aac/speech_silence_16k_mono_24k.faad.txt", 1024, kAacSettle},
        {"mp3_lame_8000", [] { return FixtureFile("acm/mp3_recording_8k_mono.wav"); },
         "acm/mp3_recording_8k_mono.mpg123.raw", 576, kMp3Settle, true},
        {"mp3_lame_8000_repeated", [] { return Repeated("acm/mp3_recording_8k_mono.wav", 40); }, nullptr, 576,
         kMp3Settle, true},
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
        // Each recording is made once for all the tests.
        static std::map<std::string, Bytes> made;
        Bytes& file = made[GetParam().name];
        if (file.empty()) file = GetParam().make();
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
    for (const int32_t t : {1300, duration_ / 2, duration_ - duration_ / 10}) {
        ASSERT_EQ(KtAudioSeekToTime(reader.get(), t), 1) << t;
        const uint32_t reported = KtAudioGetTime(reader.get());
        const Bytes tail = reader.ReadAll(4000);
        ASSERT_LE(tail.size(), whole_.size()) << t;
        // It starts on the block that holds the time, at the time reported;
        // MPEG audio on the first frame after the time's share of the data,
        // reported at that share.
        const double landed = static_cast<double>(whole_.size() - tail.size()) / frameBytes();
        const double sample = static_cast<double>(t) * rate_ / 1000, frame = GetParam().frameSamples;
        const double landedMs = landed * 1000 / rate_;
        if (GetParam().landsAfter) {
            EXPECT_GE(landed, sample - 1) << t;
            EXPECT_LT(landed, sample + frame + 1) << t;
            EXPECT_LE(reported, landedMs + 1) << t;
            EXPECT_GE(reported, landedMs - frame * 1000 / rate_ - 1) << t;
        } else {
            EXPECT_LE(landed, sample + 1) << t;
            EXPECT_GT(landed, sample - frame - 1) << t;
            EXPECT_NEAR(reported, landedMs, 1.0) << t;
        }
        // Past the decoder's settling, the same samples.
        const auto end = std::mismatch(tail.rbegin(), tail.rend(), whole_.rbegin()).first;
        const size_t unsettled = static_cast<size_t>(tail.rend() - end) / frameBytes();
        EXPECT_LE(unsettled, GetParam().settle) << "after a seek to " << t << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, WavDifferential, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
