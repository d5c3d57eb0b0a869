// G.711 companding: every 16-bit input against the decision intervals of the
// standard, every code through expansion, and agreement with FFmpeg and SoX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/g711.h"
#include "test_support.h"

namespace {

using zv::core::ALawToLinear;
using zv::core::LinearToALaw;
using zv::core::LinearToMuLaw;
using zv::core::MuLawToLinear;

// One quantization interval of G.711: its lower decision value on the 16-bit
// scale and its segment and step.
struct Interval {
    int32_t lower;
    uint8_t segmentStep;  // segment << 4 | step
};

// A-law intervals of the 13-bit magnitude, scaled by 8: segments 0 and 1 have
// 16 steps of 2, segment s >= 2 starts at 32 << (s - 1) with steps of 2^s.
std::vector<Interval> ALawIntervals() {
    std::vector<Interval> intervals;
    for (int seg = 0; seg < 8; ++seg) {
        const int32_t start = seg == 0 ? 0 : 32 << (seg - 1);
        const int32_t step = seg == 0 ? 2 : 2 << (seg - 1);
        for (int k = 0; k < 16; ++k) {
            intervals.push_back({(start + k * step) * 8, static_cast<uint8_t>(seg << 4 | k)});
        }
    }
    return intervals;
}

// mu-law intervals of the 14-bit magnitude biased by 33, scaled by 4: segment
// s covers biased values 32 << (s + 1) ... with steps of 2 << s.
std::vector<Interval> MuLawIntervals() {
    std::vector<Interval> intervals;
    for (int seg = 0; seg < 8; ++seg) {
        for (int k = 0; k < 16; ++k) {
            const int32_t biasedLower = (16 + k) << (seg + 1);
            intervals.push_back({(biasedLower - 33) * 4, static_cast<uint8_t>(seg << 4 | k)});
        }
    }
    return intervals;
}

// The interval holding the magnitude: the last whose lower value is <= it
// (the first interval also takes everything below its lower value).
uint8_t Classify(const std::vector<Interval>& intervals, int32_t magnitude) {
    auto it = std::upper_bound(intervals.begin(), intervals.end(), magnitude,
                               [](int32_t m, const Interval& iv) { return m < iv.lower; });
    return it == intervals.begin() ? intervals.front().segmentStep : std::prev(it)->segmentStep;
}

// A negative A-law input is quantized as the magnitude -x - 8, so that -1 ...
// -8 fall on the negative zero level; mu-law negatives use -x. Bit 7 of the
// transmitted code marks positive values; A-law inverts the even bits, mu-law
// all bits.
uint8_t ReferenceALaw(int32_t x) {
    static const std::vector<Interval> intervals = ALawIntervals();
    const bool positive = x >= 0;
    const uint8_t code = Classify(intervals, positive ? x : -x - 8);
    return static_cast<uint8_t>((positive ? 0x80 : 0x00) | code) ^ 0x55;
}

uint8_t ReferenceMuLaw(int32_t x) {
    static const std::vector<Interval> intervals = MuLawIntervals();
    const bool positive = x >= 0;
    const uint8_t code = Classify(intervals, positive ? x : -x);
    return static_cast<uint8_t>((positive ? 0x80 : 0x00) | (~code & 0x7F));
}

TEST(G711, CompressionOfEverySampleFollowsTheDecisionIntervals) {
    int alawMismatches = 0, mulawMismatches = 0;
    for (int32_t x = -32768; x <= 32767; ++x) {
        if (LinearToALaw(x) != ReferenceALaw(x) && ++alawMismatches <= 5) ADD_FAILURE() << "A-law " << x;
        if (LinearToMuLaw(x) != ReferenceMuLaw(x) && ++mulawMismatches <= 5) ADD_FAILURE() << "mu-law " << x;
    }
    EXPECT_EQ(alawMismatches, 0);
    EXPECT_EQ(mulawMismatches, 0);
}

TEST(G711, BufferConversionsEqualTheSampleConversions) {
    // Every sample, and every code, through the buffer forms (whole blocks
    // and a tail).
    std::vector<int16_t> samples;
    for (int32_t x = -32768; x <= 32767; ++x) samples.push_back(static_cast<int16_t>(x));
    samples.push_back(12345);
    const int32_t n = static_cast<int32_t>(samples.size());
    std::vector<uint8_t> alaw(samples.size()), mulaw(samples.size());
    zv::core::LinearToALaw(samples.data(), n, alaw.data());
    zv::core::LinearToMuLaw(samples.data(), n, mulaw.data());
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(alaw[i], LinearToALaw(samples[i])) << samples[i];
        ASSERT_EQ(mulaw[i], LinearToMuLaw(samples[i])) << samples[i];
    }
    std::vector<uint8_t> codes;
    for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint8_t>(c));
    codes.insert(codes.end(), {0x00, 0x7F, 0x80});
    const int32_t m = static_cast<int32_t>(codes.size());
    std::vector<int16_t> alawBack(codes.size()), mulawBack(codes.size());
    zv::core::ALawToLinear(codes.data(), m, alawBack.data());
    zv::core::MuLawToLinear(codes.data(), m, mulawBack.data());
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(alawBack[i], ALawToLinear(codes[i])) << int(codes[i]);
        ASSERT_EQ(mulawBack[i], MuLawToLinear(codes[i])) << int(codes[i]);
    }
}

// Each expansion kernel that the processor runs, on every code in every
// position of the eight-code lanes and in the tail behind them.
TEST(G711, EveryExpansionKernelGivesTheSampleExpansions) {
    std::vector<uint8_t> codes;
    for (int shift = 0; shift < 8; ++shift) {
        for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint8_t>(c * 37 + shift));
    }
    codes.insert(codes.end(), {0x00, 0x7F, 0x80, 0xFF, 0x55});
    const int32_t n = static_cast<int32_t>(codes.size());
    int ran = 0;
    for (const zv::core::G711ExpandKernel& kernel : zv::core::kG711ExpandKernels) {
        if (!kernel.supported()) continue;
        ++ran;
        std::vector<int16_t> alaw(codes.size()), mulaw(codes.size());
        kernel.alaw(codes.data(), n, alaw.data());
        kernel.mulaw(codes.data(), n, mulaw.data());
        for (size_t i = 0; i < codes.size(); ++i) {
            ASSERT_EQ(alaw[i], ALawToLinear(codes[i])) << kernel.name << " A-law code " << int(codes[i]) << " at " << i;
            ASSERT_EQ(mulaw[i], MuLawToLinear(codes[i])) << kernel.name << " mu-law code " << int(codes[i]) << " at " << i;
        }
    }
    EXPECT_GT(ran, 0);
}

TEST(G711, ValuesAtZeroAndFullScale) {
    EXPECT_EQ(LinearToALaw(0), 0xD5);
    EXPECT_EQ(LinearToALaw(-1), 0x55);
    EXPECT_EQ(LinearToALaw(-8), 0x55);
    EXPECT_EQ(LinearToALaw(32767), 0xAA);
    EXPECT_EQ(LinearToALaw(-32768), 0x2A);
    EXPECT_EQ(LinearToMuLaw(0), 0xFF);
    EXPECT_EQ(LinearToMuLaw(-1), 0x7F);
    EXPECT_EQ(LinearToMuLaw(32767), 0x80);
    EXPECT_EQ(LinearToMuLaw(-32768), 0x00);
    EXPECT_EQ(ALawToLinear(0xD5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(ALawToLinear(0xAA), 32256);
    EXPECT_EQ(ALawToLinear(0x2A), -32256);
    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x7F), 0);
    EXPECT_EQ(MuLawToLinear(0x80), 32124);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
}

TEST(G711, InputsBeyondSixteenBitsTakeTheLargestCodes) {
    EXPECT_EQ(LinearToALaw(INT32_MAX), 0xAA);
    EXPECT_EQ(LinearToALaw(INT32_MIN), 0x2A);
    EXPECT_EQ(LinearToMuLaw(INT32_MAX), 0x80);
    EXPECT_EQ(LinearToMuLaw(INT32_MIN), 0x00);
}

TEST(G711, EveryCodeSurvivesExpansionAndCompression) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(LinearToALaw(ALawToLinear(c)), c) << code;
        // mu-law 0x7F is negative zero and comes back as positive zero.
        EXPECT_EQ(LinearToMuLaw(MuLawToLinear(c)), code == 0x7F ? 0xFF : c) << code;
    }
}

TEST(G711, ExpansionAgreesWithFfmpegAndSox) {
    struct Case {
        const char* file;
        bool alaw;
    };
    const Case cases[] = {{"g711/alaw_ffmpeg.raw", true},
                          {"g711/alaw_sox.raw", true},
                          {"g711/mulaw_ffmpeg.raw", false},
                          {"g711/mulaw_sox.raw", false}};
    for (const Case& c : cases) {
        const std::vector<int16_t> expected = zv::test::Samples16(zv::test::ReadFixture(c.file));
        ASSERT_EQ(expected.size(), 256u) << c.file;
        for (int code = 0; code < 256; ++code) {
            const uint8_t b = static_cast<uint8_t>(code);
            EXPECT_EQ(c.alaw ? ALawToLinear(b) : MuLawToLinear(b), expected[code]) << c.file << " code " << code;
        }
    }
}

}  // namespace
