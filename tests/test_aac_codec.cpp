// AAC codec object: Open pairing, the AudioSpecificConfig it builds, the
// stream kept by a failed Open, and interop with FFmpeg and libfaad2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "aac_test_support.h"
#include "codec/orn_aac.h"

namespace zv::test {
namespace {

using codec::COrnAAC;

std::vector<uint8_t> ExtraBytes(const WAVEFORMATEX* record) {
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(record) + sizeof(WAVEFORMATEX);
    return std::vector<uint8_t>(extra, extra + record->cbSize);
}

// Encodes the whole buffer in one Encode call.
std::vector<uint8_t> EncodeAll(IOrnAudio& codec, const std::vector<int16_t>& pcm, uint32_t* used = nullptr) {
    std::vector<uint8_t> out(pcm.size() * 2 + 65536);
    ACMSTREAMHEADER h = StreamHeader(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), out.data(),
                                     static_cast<uint32_t>(out.size()));
    if (codec.Encode(&h) != 0) return {};
    if (used != nullptr) *used = h.cbSrcLengthUsed;
    out.resize(h.cbDstLengthUsed);
    return out;
}

// Decodes a stream through Decode calls, offering unconsumed bytes again.
std::vector<uint8_t> DecodeAll(IOrnAudio& codec, const std::vector<uint8_t>& aac, uint32_t chunk) {
    std::vector<uint8_t> pcm, out(1 << 20);
    size_t at = 0;
    while (at < aac.size()) {
        const uint32_t offer = static_cast<uint32_t>(std::min<size_t>(chunk, aac.size() - at));
        ACMSTREAMHEADER h = StreamHeader(aac.data() + at, offer, out.data(), static_cast<uint32_t>(out.size()));
        EXPECT_EQ(codec.Decode(&h), 0);
        pcm.insert(pcm.end(), out.begin(), out.begin() + h.cbDstLengthUsed);
        if (h.cbSrcLengthUsed == 0 && offer == aac.size() - at) break;  // the tail is no whole frame
        at += h.cbSrcLengthUsed;
        if (h.cbSrcLengthUsed == 0) chunk *= 2;
    }
    return pcm;
}

TEST(AacCodec, BuildsAudioSpecificConfigForRecordsWithoutExtraBytes) {
    struct Case {
        uint32_t rate;
        uint16_t channels;
        uint8_t byte0, byte1;
    };
    for (const Case& c : {Case{8000, 1, 0x15, 0x88}, Case{16000, 1, 0x14, 0x08}, Case{44100, 2, 0x12, 0x10}}) {
        COrnAAC codec;
        WAVEFORMATEX pcm = PcmFormat(c.rate, c.channels, 16);
        WAVEFORMATEX aac = AacFormat(c.rate, c.channels, 2000 * c.channels);
        ASSERT_EQ(codec.Open(&pcm, &aac), 1) << c.rate;
        const WAVEFORMATEX* copy = codec.destinationCopy();
        EXPECT_EQ(copy->cbSize, 2);
        EXPECT_EQ(copy->nBlockAlign, 1);
        EXPECT_EQ(ExtraBytes(copy), (std::vector<uint8_t>{c.byte0, c.byte1})) << c.rate;
        EXPECT_EQ(codec.sourceCopy()->nAvgBytesPerSec, c.rate * 2 * c.channels);
    }
}

TEST(AacCodec, ZeroByteRateDropsTheCallersExtraBytes) {
    COrnAAC codec;
    FormatWithExtra aac(AacFormat(16000, 1, 0), {1, 2, 3, 4, 5});
    WAVEFORMATEX pcm = PcmFormat(16000, 1, 16);
    ASSERT_EQ(codec.Open(aac.get(), &pcm), 1);
    EXPECT_EQ(aac.get()->cbSize, 0);  // the caller's record was rewritten
    EXPECT_EQ(ExtraBytes(codec.sourceCopy()), (std::vector<uint8_t>{0x14, 0x08}));
}

TEST(AacCodec, RefusesPairsAndRatesItCannotServe) {
    COrnAAC codec;
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), pcm2 = PcmFormat(8000, 1, 16);
    WAVEFORMATEX odd = AacFormat(22000, 1, 2000), aac = AacFormat(8000, 1, 2000), aac2 = aac;
    WAVEFORMATEX zeroRate = AacFormat(0, 1, 2000);
    EXPECT_EQ(codec.Open(&odd, &pcm), 0);
    EXPECT_EQ(codec.Open(&pcm, &pcm2), 0);
    EXPECT_EQ(codec.Open(&aac, &aac2), 0);
    EXPECT_EQ(codec.Open(&zeroRate, &pcm), 0);  // index 13: no default rate for the library
    EXPECT_EQ(codec.Open(&pcm, &zeroRate), 1);  // the encoder codes at the PCM rate
    WAVEFORMATEX tooFast = AacFormat(8000, 1, 6001);  // above 6144 bits per frame and channel
    EXPECT_EQ(codec.Open(&pcm, &tooFast), 0);
    WAVEFORMATEX fastest = AacFormat(8000, 1, 6000);
    EXPECT_EQ(codec.Open(&pcm, &fastest), 1);
}

TEST(AacCodec, SecondOpenReplacesAndFailedOpenKeepsTheStream) {
    COrnAAC codec;
    WAVEFORMATEX pcm8 = PcmFormat(8000, 1, 16), aac8 = AacFormat(8000, 1, 2000);
    WAVEFORMATEX pcm16 = PcmFormat(16000, 1, 16), aac16 = AacFormat(16000, 1, 4000);
    const std::vector<int16_t> signal = TestSignal(4096, 1, 8000);
    ASSERT_EQ(codec.Open(&pcm8, &aac8), 1);
    ASSERT_EQ(codec.Open(&pcm16, &aac16), 1);
    std::vector<uint8_t> out = EncodeAll(codec, signal);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ((out[2] >> 2) & 0xF, 8);  // ADTS sampling-frequency index of 16000 Hz

    WAVEFORMATEX other = PcmFormat(8000, 1, 16);
    EXPECT_EQ(codec.Open(&pcm8, &other), 0);
    EXPECT_EQ(codec.Open(nullptr, &aac8), 0);
    EXPECT_EQ(codec.Open(&pcm8, nullptr), 0);
    out = EncodeAll(codec, signal);
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ((out[2] >> 2) & 0xF, 8);  // still the 16000 Hz stream
    uint32_t dst = 0;
    EXPECT_EQ(codec.GetDstSize(100, &dst), 1);
    EXPECT_EQ(dst, 4000u);  // one second at the kept stream's byte rate
}

TEST(AacCodec, DirectionIsFixedByOpenAndClosedCodecRefuses) {
    COrnAAC codec;
    const std::vector<uint8_t> aac = ReadFixture("aac/speech_8k_mono_16k.aac");
    ASSERT_FALSE(aac.empty());
    std::vector<uint8_t> out(1 << 16);
    ACMSTREAMHEADER h = StreamHeader(aac.data(), static_cast<uint32_t>(aac.size()), out.data(),
                                     static_cast<uint32_t>(out.size()));
    h.cbSrcLengthUsed = h.cbDstLengthUsed = 77;
    EXPECT_EQ(codec.Decode(&h), 1);  // no stream yet
    EXPECT_EQ(h.cbSrcLengthUsed, 0u);
    EXPECT_EQ(h.cbDstLengthUsed, 0u);

    WAVEFORMATEX record = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
    ASSERT_EQ(codec.Open(&record, &pcm), 1);
    EXPECT_EQ(codec.Encode(&h), 0);  // a decoding codec decodes in Encode too
    EXPECT_EQ(h.cbSrcLengthUsed, aac.size());
    EXPECT_EQ(h.cbDstLengthUsed, 12u * 2048);  // 13 frames, the first yields no samples

    EXPECT_EQ(codec.Close(), 1);
    uint32_t size = 0;
    EXPECT_EQ(codec.GetDstSize(100, &size), 0);
    EXPECT_EQ(codec.GetSrcSize(100, &size), 0);
    EXPECT_EQ(codec.Encode(&h), 1);
}

TEST(AacCodec, FactoryCreatesAndReleasesTheAacCodec) {
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_AAC, ORN_AUDIO_VERSION);
    ASSERT_NE(codec, nullptr);
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000);
    EXPECT_EQ(codec->Open(&pcm, &aac), 1);
    EXPECT_EQ(OrnAudioRelease(codec, AUDIO_CODEC_AAC, ORN_AUDIO_VERSION), 1);  // releases the open stream
}

// FFmpeg-made ADTS streams decode to exactly what libfaad2 gives when
// called directly (tests/fixtures/aac/faad_reference.c), whatever the
// buffer size the caller offers.
struct FfmpegStream {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    uint32_t avgBytesPerSec;
};

void PrintTo(const FfmpegStream& s, std::ostream* os) { *os << s.name; }

class AacFfmpegStreams : public ::testing::TestWithParam<FfmpegStream> {};

TEST_P(AacFfmpegStreams, DecodeLikeLibfaad2) {
    const FfmpegStream& s = GetParam();
    const std::vector<uint8_t> aac = ReadFixture(std::string("aac/") + s.name + ".aac");
    const ReferenceDigest reference = ReadDigest(std::string("aac/") + s.name + ".faad.txt");
    ASSERT_FALSE(aac.empty());
    ASSERT_NE(reference.samples, 0u);
    for (uint32_t chunk : {1u << 20, 1000u, 333u}) {
        COrnAAC codec;
        WAVEFORMATEX record = AacFormat(s.rate, s.channels, s.avgBytesPerSec);
        WAVEFORMATEX pcm = PcmFormat(s.rate, s.channels, 16);
        ASSERT_EQ(codec.Open(&record, &pcm), 1);
        const std::vector<uint8_t> decoded = DecodeAll(codec, aac, chunk);
        EXPECT_EQ(decoded.size(), reference.samples * 2) << chunk;
        EXPECT_EQ(Fnv1a64(decoded.data(), decoded.size()), reference.hash) << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AacFfmpegStreams,
                         ::testing::Values(FfmpegStream{"speech_8k_mono_16k", 8000, 1, 2000},
                                           FfmpegStream{"speech_16k_mono", 16000, 1, 4000},
                                           FfmpegStream{"speech_sine_44k_stereo_128k", 44100, 2, 16000}));

// One Encode call: every accepted sample comes out. libfaad2 hides the
// engine's 1024-sample priming (it yields nothing for the first frame), so
// its decoding lines up with the input sample for sample.
struct EncodeCase {
    uint32_t rate;
    uint16_t channels;
    uint32_t avgBytesPerSec;
    double minSnrDb;
};

void PrintTo(const EncodeCase& s, std::ostream* os) {
    *os << s.rate << " Hz, " << s.channels << " ch, " << s.avgBytesPerSec << " B/s";
}

class AacEncodeRoundTrip : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(AacEncodeRoundTrip, LibfaadGivesBackTheWholeInput) {
    const EncodeCase& c = GetParam();
    COrnAAC codec;
    WAVEFORMATEX pcm = PcmFormat(c.rate, c.channels, 16), aac = AacFormat(c.rate, c.channels, c.avgBytesPerSec);
    ASSERT_EQ(codec.Open(&pcm, &aac), 1);
    const size_t frames = 7;
    const std::vector<int16_t> input = TestSignal(frames * 1024 + 300, c.channels, c.rate);
    uint32_t used = 0;
    const std::vector<uint8_t> out = EncodeAll(codec, input, &used);
    EXPECT_EQ(used, frames * 1024 * 2 * c.channels);  // the short tail waits for the next buffer
    EXPECT_EQ(AdtsFrameLengths(out.data(), out.size()).size(), frames + 1);
    const std::vector<int16_t> decoded = FaadDecode(out, c.rate, c.channels);
    ASSERT_EQ(decoded.size(), frames * 1024 * c.channels);
    EXPECT_GT(SnrDb(input, decoded, 0, decoded.size()), c.minSnrDb);
    const size_t lastFrame = decoded.size() - 1024 * c.channels;
    EXPECT_GT(SnrDb(input, decoded, lastFrame, decoded.size()), c.minSnrDb);
}

INSTANTIATE_TEST_SUITE_P(Rates, AacEncodeRoundTrip,
                         ::testing::Values(EncodeCase{8000, 1, 2000, 8}, EncodeCase{16000, 1, 4000, 8},
                                           EncodeCase{44100, 2, 16000, 15}));

// Every Encode call is a segment of its own: K frames in give K + 1 ADTS
// frames (the engine's priming frame, then all the call's input). Decoded
// one after another, each call boundary carries the next segment's priming:
// a 1024-sample block of near silence between the segments' audio, which
// libfaad2 hides only at the start of the stream. 12 calls of 2 frames give
// 36 frames, decoded to 35840 samples for 24576 in.
TEST(AacCodec, EveryEncodeCallIsASegmentOfItsOwn) {
    constexpr size_t kCalls = 12, kFramesPerCall = 2, kFrame = 1024;
    COrnAAC codec;
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000);
    ASSERT_EQ(codec.Open(&pcm, &aac), 1);
    const std::vector<int16_t> input = TestSignal(kCalls * kFramesPerCall * kFrame, 1, 8000);
    std::vector<uint8_t> stream;
    for (size_t call = 0; call < kCalls; ++call) {
        const auto first = input.begin() + static_cast<std::ptrdiff_t>(call * kFramesPerCall * kFrame);
        const std::vector<int16_t> piece(first, first + static_cast<std::ptrdiff_t>(kFramesPerCall * kFrame));
        const std::vector<uint8_t> out = EncodeAll(codec, piece);
        EXPECT_EQ(AdtsFrameLengths(out.data(), out.size()).size(), kFramesPerCall + 1) << "call " << call;
        stream.insert(stream.end(), out.begin(), out.end());
    }
    const std::vector<int16_t> decoded = FaadDecode(stream, 8000, 1);
    ASSERT_EQ(decoded.size(), (kCalls * (kFramesPerCall + 1) - 1) * kFrame);
    auto rms = [](const std::vector<int16_t>& x, size_t block) {
        double sum = 0;
        for (size_t i = block * kFrame; i < (block + 1) * kFrame; ++i) sum += double(x[i]) * x[i];
        return std::sqrt(sum / kFrame);
    };
    for (size_t call = 1; call < kCalls; ++call) {
        const size_t transition = call * (kFramesPerCall + 1) - 1;
        EXPECT_LT(rms(decoded, transition), 0.25 * rms(input, call * kFramesPerCall)) << "boundary " << call;
    }
}

// Six channels come out whole too; libfaad2 delivers them in the order of
// the AAC channel configuration (C, L, R, Ls, Rs, LFE).
TEST(AacCodec, SixChannelsComeOutInBitstreamOrder) {
    COrnAAC codec;
    WAVEFORMATEX pcm = PcmFormat(48000, 6, 16), aac = AacFormat(48000, 6, 8000);
    ASSERT_EQ(codec.Open(&pcm, &aac), 1);
    const std::vector<int16_t> input = TestSignal(5 * 1024, 6, 48000);
    const std::vector<int16_t> decoded = FaadDecode(EncodeAll(codec, input), 48000, 6);
    ASSERT_EQ(decoded.size(), input.size());
    std::vector<int16_t> frontLeftIn, frontLeftOut;
    for (size_t i = 0; i < input.size(); i += 6) {
        frontLeftIn.push_back(input[i]);
        frontLeftOut.push_back(decoded[i + 1]);
    }
    EXPECT_GT(SnrDb(frontLeftIn, frontLeftOut, 0, frontLeftIn.size()), 10);
}

// Our ADTS output as FFmpeg decoded it (fixtures made with the commands of
// tests/fixtures/aac/README.md): FFmpeg plays the priming frame, so its PCM
// is the input delayed by 1024 samples, one frame longer, nothing missing.
TEST(AacCodec, FfmpegDecodesOurAdtsOutput) {
    const std::vector<uint8_t> speech = ReadFixture("../../tools/sample/speech_8k.raw");
    ASSERT_GE(speech.size(), 24576u);
    const std::vector<int16_t> input = Samples16(speech.data(), 24576);
    for (const char* name : {"aac/ours_8k_mono", "aac/ours_16k_mono"}) {
        const std::vector<uint8_t> aac = ReadFixture(std::string(name) + ".aac");
        EXPECT_EQ(AdtsFrameLengths(aac.data(), aac.size()).size(), 13u) << name;
        std::vector<int16_t> decoded = Samples16(ReadFixture(std::string(name) + ".ffmpeg.raw"));
        ASSERT_EQ(decoded.size(), input.size() + 1024) << name;
        decoded.erase(decoded.begin(), decoded.begin() + 1024);
        EXPECT_GT(SnrDb(input, decoded, 0, input.size()), 10) << name;
        EXPECT_GT(SnrDb(input, decoded, input.size() - 1024, input.size()), 10) << name;
    }
}

}  // namespace
}  // namespace zv::test
