// Audio conversion stream service: stream and header lifecycle, the PCM
// converter's width, channel and rate changes, and continuity across calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "acm_test_stream.h"

// Inside the service's namespace, whose names hide the system's of the same
// name (Windows declares the real service).
namespace zv::platform {
namespace {

using zv::test::Stream;
using zv::test::PcmFormat;

constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// A sine of `frequency` Hz at `amplitude` (full scale 1) sampled at `rate`.
std::vector<double> Tone(double frequency, double amplitude, uint32_t rate, size_t frames) {
    std::vector<double> tone(frames);
    for (size_t i = 0; i < frames; ++i) tone[i] = 32767.0 * amplitude * std::sin(2 * kPi * frequency * i / rate);
    return tone;
}

std::vector<int16_t> Quantised(const std::vector<double>& signal) {
    std::vector<int16_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) out[i] = static_cast<int16_t>(std::lround(signal[i]));
    return out;
}

constexpr uint32_t kStartEnd = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

TEST(AcmStream, OpenRefusesPairsWithoutDriverAndBadRecords) {
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    WAVEFORMATEX none{};
    WAVEFORMATEX wrongAlign = pcm;
    wrongAlign.nBlockAlign = 0;
    WAVEFORMATEX tooSlow = PcmFormat(999, 1, 16);
    WAVEFORMATEX tooFast = PcmFormat(384001, 1, 16);
    WAVEFORMATEX wrongBits = PcmFormat(8000, 1, 12);
    WAVEFORMATEX nineChannels = PcmFormat(8000, 9, 16);
    for (const WAVEFORMATEX* bad : {&none, &wrongAlign, &tooSlow, &tooFast, &wrongBits, &nineChannels}) {
        HACMSTREAM h = reinterpret_cast<HACMSTREAM>(1);
        EXPECT_NE(platform::acmStreamOpen(&h, nullptr, bad, &pcm, nullptr, 0, 0, 0), 0u);
        EXPECT_EQ(h, nullptr);
        EXPECT_NE(platform::acmStreamOpen(&h, nullptr, &pcm, bad, nullptr, 0, 0, 0), 0u);
    }
    HACMSTREAM h = nullptr;
    EXPECT_EQ(platform::acmStreamOpen(&h, nullptr, &pcm, &pcm, nullptr, 0, 0, 0x100), MMSYSERR_INVALFLAG);
    EXPECT_EQ(platform::acmStreamOpen(nullptr, nullptr, &pcm, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), 0u);
    EXPECT_EQ(platform::acmStreamOpen(nullptr, nullptr, &none, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              ACMERR_NOTPOSSIBLE);
    EXPECT_NE(platform::acmStreamClose(nullptr, 0), 0u);
}

TEST(AcmStream, HeaderMustBePreparedAndMayNotGrow) {
    Stream s(PcmFormat(8000, 1, 16), PcmFormat(8000, 1, 16));
    ASSERT_EQ(s.result(), 0u);
    std::vector<uint8_t> src(64, 1), dst(64);
    ACMSTREAMHEADER h = zv::test::StreamHeader(src.data(), 32, dst.data(), 32);
    EXPECT_EQ(platform::acmStreamConvert(s.get(), &h, 0), ACMERR_UNPREPARED);
    EXPECT_EQ(platform::acmStreamUnprepareHeader(s.get(), &h, 0), ACMERR_UNPREPARED);
    ASSERT_EQ(platform::acmStreamPrepareHeader(s.get(), &h, 0), 0u);
    EXPECT_NE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED, 0u);
    h.cbSrcLength = 64;
    EXPECT_EQ(platform::acmStreamConvert(s.get(), &h, 0), MMSYSERR_INVALPARAM);
    h.cbSrcLength = 16;
    EXPECT_EQ(platform::acmStreamConvert(s.get(), &h, 0x1000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(platform::acmStreamConvert(s.get(), &h, 0), 0u);
    EXPECT_EQ(h.cbSrcLengthUsed, 16u);
    EXPECT_EQ(h.cbDstLengthUsed, 16u);
    EXPECT_NE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    EXPECT_EQ(platform::acmStreamUnprepareHeader(s.get(), &h, 0), 0u);
    EXPECT_EQ(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED, 0u);
    EXPECT_EQ(platform::acmStreamConvert(s.get(), &h, 0), ACMERR_UNPREPARED);
    ACMSTREAMHEADER small = h;
    small.cbStruct = 20;
    EXPECT_EQ(platform::acmStreamPrepareHeader(s.get(), &small, 0), MMSYSERR_INVALPARAM);
    uint32_t out = 0;
    EXPECT_EQ(platform::acmStreamSize(s.get(), 10, &out, 2), MMSYSERR_INVALFLAG);
}

// Width and channel changes at one rate, sample by sample.
TEST(AcmStream, WidthAndChannelChanges) {
    struct Case {
        WAVEFORMATEX src, dst;
        std::vector<uint8_t> in, out;
    };
    const std::vector<Case> cases = {
        // 16 -> 8 bits: (s + 32768) >> 8.
        {PcmFormat(8000, 1, 16), PcmFormat(8000, 1, 8), {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x00},
         {0x00, 0xFF, 0x80, 0x7F, 0x80}},
        // 8 -> 16 bits.
        {PcmFormat(8000, 1, 8), PcmFormat(8000, 1, 16), {0x00, 0x80, 0xFF}, {0x00, 0x80, 0x00, 0x00, 0x00, 0x7F}},
        // stereo -> mono: the mean (100, -300) -> -100, (-3, 0) -> -1.
        {PcmFormat(8000, 2, 16), PcmFormat(8000, 1, 16), {100, 0, 0xD4, 0xFE, 0xFD, 0xFF, 0, 0},
         {0x9C, 0xFF, 0xFF, 0xFF}},
        // mono -> stereo duplicates.
        {PcmFormat(8000, 1, 16), PcmFormat(8000, 2, 16), {0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}},
        // stereo 8 bits -> mono 16 bits.
        {PcmFormat(8000, 2, 8), PcmFormat(8000, 1, 16), {0x90, 0x70}, {0x00, 0x00}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Stream s(cases[i].src, cases[i].dst);
        ASSERT_EQ(s.result(), 0u) << i;
        EXPECT_EQ(s.Convert(cases[i].in, 64, kStartEnd), cases[i].out) << i;
    }
}

template <typename T>
std::vector<uint8_t> BytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

WAVEFORMATEX FloatFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f = PcmFormat(rate, channels, bits);
    f.wFormatTag = 3;
    return f;
}

// Sources of more than 16 bits become 16-bit samples as FFmpeg converts
// them: integers keep their top 16 bits (toward minus infinity), floats are
// rounded to the nearest step, ties to even, and clipped; more channels are
// mixed down to means, channel c going to output channel c mod n.
TEST(AcmStream, WiderSourcesAndMoreChannels) {
    constexpr float kStep = 1.0f / 32768;
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char* what;
        WAVEFORMATEX src, dst;
        std::vector<uint8_t> in;
        std::vector<int16_t> out;
    };
    const std::vector<Case> cases = {
        {"24 bits", PcmFormat(8000, 1, 24), PcmFormat(8000, 1, 16),
         {0xFF, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x7F},
         {0x1234, -32768, -1, 0, 32767}},
        {"32 bits", PcmFormat(8000, 1, 32), PcmFormat(8000, 1, 16),
         BytesOf<int32_t>({0x1234FFFF, -1, INT32_MIN, INT32_MAX, 0xFFFF}), {0x1234, -1, -32768, 32767, 0}},
        {"32-bit float", FloatFormat(8000, 1, 32), PcmFormat(8000, 1, 16),
         BytesOf<float>({0.5f, -1.0f, 1.0f, 1.5f * kStep, 2.5f * kStep, -0.5f * kStep, -1.5f * kStep, nan, inf, -inf,
                         -2.0f, 0.49f * kStep}),
         {16384, -32768, 32767, 2, 2, 0, -2, 0, 32767, -32768, -32768, 0}},
        {"64-bit float", FloatFormat(8000, 1, 64), PcmFormat(8000, 1, 16),
         BytesOf<double>({0.25, 3.5 / 32768, -32767.5 / 32768, 1e300}), {8192, 4, -32768, 32767}},
        {"six channels to mono", PcmFormat(8000, 6, 16), PcmFormat(8000, 1, 16),
         BytesOf<int16_t>({600, 0, 0, 0, 0, 0, -7, -7, -7, -7, -7, -8}), {100, -7}},
        {"six channels to stereo", PcmFormat(8000, 6, 16), PcmFormat(8000, 2, 16),
         BytesOf<int16_t>({300, 10, 0, 20, 0, 30}), {100, 20}},
        {"three channels to stereo", PcmFormat(8000, 3, 24), PcmFormat(8000, 2, 16),
         {0, 0x10, 0, 0, 0x20, 0, 0, 0x30, 0}, {0x20, 0x20}},
        {"mono to six channels", PcmFormat(8000, 1, 16), PcmFormat(8000, 6, 16), BytesOf<int16_t>({-5}),
         {-5, -5, -5, -5, -5, -5}},
    };
    for (const Case& c : cases) {
        Stream s(c.src, c.dst);
        ASSERT_EQ(s.result(), 0u) << c.what;
        EXPECT_EQ(zv::test::Samples16(s.Convert(c.in, 256, kStartEnd)), c.out) << c.what;
    }
    // Widening other than from mono has no meaning here.
    Stream widening(PcmFormat(8000, 2, 16), PcmFormat(8000, 6, 16));
    EXPECT_NE(widening.result(), 0u);
    // Neither float sources under tag 1 nor wide outputs.
    Stream wideOut(PcmFormat(8000, 1, 16), PcmFormat(8000, 1, 24));
    EXPECT_NE(wideOut.result(), 0u);
    Stream floatOut(PcmFormat(8000, 1, 16), FloatFormat(8000, 1, 32));
    EXPECT_NE(floatOut.result(), 0u);
}

TEST(AcmStream, BlockAlignLeavesPartialFrameToCaller) {
    Stream s(PcmFormat(8000, 2, 16), PcmFormat(8000, 2, 16));
    const std::vector<uint8_t> in = {1, 2, 3, 4, 5, 6};
    uint32_t used = 0;
    EXPECT_EQ(s.Convert(in, 64, ACM_STREAMCONVERTF_BLOCKALIGN, &used), std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_EQ(used, 4u);
    // Without the flag the cut frame is kept and completed by the next input.
    EXPECT_EQ(s.Convert(in, 64, 0, &used), std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(s.Convert({7, 8, 9, 10}, 64, 0, &used), std::vector<uint8_t>({5, 6, 7, 8}));
    // The start flag forgets it.
    EXPECT_EQ(s.Convert({11, 12, 13, 14}, 64, ACM_STREAMCONVERTF_START, &used),
              std::vector<uint8_t>({11, 12, 13, 14}));
}

TEST(AcmStream, SizeQueries) {
    Stream up(PcmFormat(8000, 1, 16), PcmFormat(16000, 2, 16));
    EXPECT_EQ(up.Size(320, ACM_STREAMSIZEF_SOURCE), 1280u);
    EXPECT_EQ(up.Size(1280, ACM_STREAMSIZEF_DESTINATION), 320u);
    Stream down(PcmFormat(44100, 2, 16), PcmFormat(8000, 1, 8));
    // 441 frames -> 80 frames; 80 frames <- 441 frames.
    EXPECT_EQ(down.Size(441 * 4, ACM_STREAMSIZEF_SOURCE), 80u);
    EXPECT_EQ(down.Size(80, ACM_STREAMSIZEF_DESTINATION), 441u * 4);
    EXPECT_EQ(down.Size(1, ACM_STREAMSIZEF_SOURCE), 0u);
}

struct RatePair {
    uint32_t in, out;
};

void PrintTo(const RatePair& s, std::ostream* os) { *os << s.in << " -> " << s.out << " Hz"; }

// The ratios callers meet: telephony up and down, CD and studio rates to
// telephony, telephony to CD, ratios of no small fraction, the AAC extremes.
const RatePair kRatePairs[] = {{8000, 16000},  {16000, 8000}, {44100, 8000}, {48000, 16000}, {8000, 44100},
                               {22050, 8000},  {11025, 22050}, {96000, 7350}, {8001, 16000}, {47999, 8000}};

std::string RateName(const ::testing::TestParamInfo<RatePair>& info) {
    return std::to_string(info.param.in) + "to" + std::to_string(info.param.out);
}

class Resampling : public ::testing::TestWithParam<RatePair> {
protected:
    // One second of a tone at -6 dBFS converted in one call with the end flag.
    std::vector<int16_t> Converted(double frequency) const {
        const RatePair p = GetParam();
        Stream s(PcmFormat(p.in, 1, 16), PcmFormat(p.out, 1, 16));
        EXPECT_EQ(s.result(), 0u);
        const auto in = Bytes16(Quantised(Tone(frequency, 0.5, p.in, p.in)));
        return zv::test::Samples16(s.Convert(in, s.Size(static_cast<uint32_t>(in.size()), 0), kStartEnd));
    }
    // Level in dB, against the input tone's, of the component at `frequency`
    // in the middle 80 % of the output: a Hann-windowed correlation, which
    // leaves the other components' leakage and the rounding far below -120 dB.
    double RelativeDb(const std::vector<int16_t>& out, double frequency) const {
        const size_t begin = out.size() / 10, end = out.size() - begin;
        double c = 0, s = 0, w = 0;
        for (size_t i = begin; i < end; ++i) {
            const double hann = 1 - std::cos(2 * kPi * (i - begin) / (end - begin));
            const double phase = 2 * kPi * frequency * i / GetParam().out;
            c += hann * out[i] * std::cos(phase);
            s += hann * out[i] * std::sin(phase);
            w += hann;
        }
        return 20 * std::log10(2 * std::hypot(c, s) / w / (0.5 * 32767) + 1e-12);
    }
    double LowerNyquist() const { return std::min(GetParam().in, GetParam().out) / 2.0; }
};

// Flat to 0.9 of the lower Nyquist frequency, -3 dB no lower than 0.95.
TEST_P(Resampling, PassBandIsFlat) {
    const double nyquist = LowerNyquist();
    for (const double at : {0.1, 0.5, 0.8, 0.9}) {
        EXPECT_NEAR(RelativeDb(Converted(at * nyquist), at * nyquist), 0.0, 0.1) << at << " of Nyquist";
    }
    EXPECT_GE(RelativeDb(Converted(0.95 * nyquist), 0.95 * nyquist), -3.0);
}

// What lies above the lower Nyquist frequency does not fold back into the
// band: down, a tone above the target's Nyquist frequency; up, the image of a
// tone below the source's. The unwanted component lies at 2 N - f.
TEST_P(Resampling, AliasesAreRejected) {
    const RatePair p = GetParam();
    const double nyquist = LowerNyquist();
    for (const double at : {1.05, 1.5}) {
        const double alias = at * nyquist;
        const double tone = p.out < p.in ? alias : 2 * nyquist - alias;
        EXPECT_LE(RelativeDb(Converted(tone), 2 * nyquist - tone), -90.0) << at << " of Nyquist";
    }
}

// A 1 kHz tone comes out as the same tone at the new rate, time-aligned with
// the input, with one output frame per instant of the input.
TEST_P(Resampling, ToneKeepsSnrAndTiming) {
    const RatePair p = GetParam();
    const double frequency = std::min(1000.0, LowerNyquist() / 2);
    const std::vector<int16_t> out = Converted(frequency);
    ASSERT_EQ(out.size(), static_cast<size_t>(p.out));
    const std::vector<double> ideal = Tone(frequency, 0.5, p.out, out.size());
    const std::vector<double> actual(out.begin(), out.end());
    EXPECT_GE(zv::test::SnrDb(ideal, actual, p.out / 10, out.size() - p.out / 10), 85.0);
}

// The band-limited signal that input samples stand for, at the instant `t`
// (in input frames): a sinc of the cut-off (in cycles per frame) under a
// four-term Blackman-Harris window 32 periods of it either side.
double BandLimited(const std::vector<double>& samples, double cutoff, double t) {
    constexpr double kPeriods = 32;
    constexpr double kWindow[] = {0.35875, 0.48829, 0.14128, 0.01168};
    const double half = kPeriods / cutoff;
    const auto first = std::max<ptrdiff_t>(static_cast<ptrdiff_t>(std::ceil(t - half)), 0);
    const auto last = std::min<ptrdiff_t>(static_cast<ptrdiff_t>(std::floor(t + half)),
                                          static_cast<ptrdiff_t>(samples.size()) - 1);
    double sum = 0;
    for (ptrdiff_t n = first; n <= last; ++n) {
        const double u = t - n, x = kPi * (u / half + 1);
        const double window = kWindow[0] - kWindow[1] * std::cos(x) + kWindow[2] * std::cos(2 * x) -
                              kWindow[3] * std::cos(3 * x);
        const double sinc = u == 0 ? 1 : std::sin(2 * kPi * cutoff * u) / (2 * kPi * cutoff * u);
        sum += samples[n] * 2 * cutoff * sinc * window;
    }
    return sum;
}

// A tone at -6 dBFS near the edge of the pass band, at 0.9 of the lower
// Nyquist frequency, keeps the 16-bit floor: the filter neither rolls off
// nor ripples there. What the converter is given is the tone plus its input
// rounding; that rounding, band-limited, is part of the expected output, so
// the noise left is the converter's own (its filter and its output rounding).
TEST_P(Resampling, ToneAtBandEdgeKeepsSnr) {
    const RatePair p = GetParam();
    const double frequency = 0.9 * LowerNyquist();
    const std::vector<int16_t> out = Converted(frequency);
    ASSERT_EQ(out.size(), static_cast<size_t>(p.out));
    const std::vector<double> tone = Tone(frequency, 0.5, p.in, p.in);
    const std::vector<int16_t> given = Quantised(tone);
    std::vector<double> rounding(tone.size());
    for (size_t i = 0; i < tone.size(); ++i) rounding[i] = given[i] - tone[i];
    // The middle 20 %: what the filters do at the ends is not the point here.
    const size_t begin = p.out * 2 / 5, end = p.out * 3 / 5;
    std::vector<double> ideal = Tone(frequency, 0.5, p.out, out.size());
    const double cutoff = 0.95 * LowerNyquist() / p.in;  // cycles per input frame
    for (size_t k = begin; k < end; ++k) ideal[k] += BandLimited(rounding, cutoff, static_cast<double>(k) * p.in / p.out);
    const std::vector<double> actual(out.begin(), out.end());
    EXPECT_GE(zv::test::SnrDb(ideal, actual, begin, end), 90.0);
}

// The end flag hands out exactly ceil(N * out / in) frames for N input frames.
TEST_P(Resampling, EndFlagGivesExactLength) {
    const RatePair p = GetParam();
    for (const uint32_t frames : {1u, 2u, 7u, 441u, 1000u, 12345u, p.in + 1}) {
        Stream s(PcmFormat(p.in, 2, 16), PcmFormat(p.out, 2, 16));
        const std::vector<uint8_t> in(static_cast<size_t>(frames) * 4, 0x11);
        const auto out = s.Convert(in, s.Size(static_cast<uint32_t>(in.size()), 0) + 64, kStartEnd);
        const uint64_t expected = (static_cast<uint64_t>(frames) * p.out + p.in - 1) / p.in;
        EXPECT_EQ(out.size(), expected * 4) << frames << " frames";
    }
}

// Without the end flag (as codec callers convert) the filter keeps back at
// most 60 ms of output at the rates of 8000 to 48000 Hz, and 80 ms with
// 7350 Hz or more on one side, whatever the pieces; below 7350 Hz, where
// the filter is as many periods long, 640 periods of the lower rate.
TEST_P(Resampling, LookAheadIsShort) {
    const RatePair p = GetParam();
    const bool inner = p.in >= 8000 && p.in <= 48000 && p.out >= 8000 && p.out <= 48000;
    const uint32_t lower = std::min(p.in, p.out);
    const uint64_t most = lower >= 7350 ? uint64_t{p.out} * (inner ? 60 : 80) / 1000 : uint64_t{640} * p.out / lower;
    Stream s(PcmFormat(p.in, 1, 16), PcmFormat(p.out, 1, 16));
    const auto in = Bytes16(Quantised(Tone(440, 0.5, p.in, p.in)));
    uint64_t framesIn = 0, framesOut = 0;
    uint32_t seed = 7;
    for (size_t at = 0; at < in.size();) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(2 * (1 + (seed >> 16) % 3000), in.size() - at);
        const std::vector<uint8_t> part(in.begin() + at, in.begin() + at + n);
        framesOut += s.Convert(part, p.out, at == 0 ? ACM_STREAMCONVERTF_START : 0).size() / 2;
        at += n;
        framesIn += n / 2;
        const uint64_t due = (framesIn * p.out + p.in - 1) / p.in;
        ASSERT_LE(due - framesOut, most) << "after " << framesIn << " frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Resampling, ::testing::ValuesIn(kRatePairs), RateName);

// The ends of the range of rates: 1000 and 384000 Hz, and 4000 Hz.
const RatePair kWideRatePairs[] = {{1000, 8000}, {4000, 16000}, {384000, 8000}, {8000, 384000}, {1000, 384000}};
INSTANTIATE_TEST_SUITE_P(WideRates, Resampling, ::testing::ValuesIn(kWideRatePairs), RateName);

// Pieces of a signal converted without the start flag give the bytes of one
// conversion of the whole.
TEST(AcmStream, PiecesMatchOneConversion) {
    struct Case {
        WAVEFORMATEX src, dst;
    };
    const Case cases[] = {
        {PcmFormat(8000, 1, 16), PcmFormat(16000, 1, 16)},
        {PcmFormat(16000, 2, 16), PcmFormat(8000, 2, 16)},
        {PcmFormat(44100, 2, 16), PcmFormat(8000, 1, 8)},
        {PcmFormat(48000, 1, 16), PcmFormat(16000, 2, 8)},
        {PcmFormat(8000, 1, 8), PcmFormat(44100, 2, 16)},
        {PcmFormat(22050, 2, 8), PcmFormat(8000, 1, 16)},
        {PcmFormat(8001, 1, 16), PcmFormat(16000, 1, 16)},
        {PcmFormat(22050, 2, 16), PcmFormat(22050, 1, 16)},
    };
    for (const Case& c : cases) {
        const uint32_t frames = c.src.nSamplesPerSec * 3 / 2;
        std::vector<uint8_t> in(static_cast<size_t>(frames) * c.src.nBlockAlign);
        uint32_t seed = 12345;
        for (size_t i = 0; i < in.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            in[i] = static_cast<uint8_t>((i % 2 == 1 || c.src.wBitsPerSample == 8) ? (seed >> 24) % 64 + 96 : seed >> 16);
        }
        Stream whole(c.src, c.dst);
        ASSERT_EQ(whole.result(), 0u);
        const auto expected = whole.Convert(in, whole.Size(static_cast<uint32_t>(in.size()), 0), kStartEnd);
        for (const size_t piece : {size_t{3}, size_t{160}, size_t{1001}, size_t{65536}}) {
            Stream s(c.src, c.dst);
            std::vector<uint8_t> joined;
            for (size_t at = 0; at < in.size(); at += piece) {
                const size_t n = std::min(piece, in.size() - at);
                const std::vector<uint8_t> part(in.begin() + at, in.begin() + at + n);
                uint32_t flags = at == 0 ? ACM_STREAMCONVERTF_START : 0;
                if (at + n == in.size()) flags |= ACM_STREAMCONVERTF_END;
                uint32_t used = 0;
                // Room for the filter's tail, which the last piece flushes.
                const auto out = s.Convert(part, static_cast<uint32_t>(expected.size()), flags, &used);
                EXPECT_EQ(used, n);
                joined.insert(joined.end(), out.begin(), out.end());
            }
            EXPECT_EQ(joined, expected) << c.src.nSamplesPerSec << " -> " << c.dst.nSamplesPerSec << " piece " << piece;
        }
    }
}

// A destination that the size query gives for each piece takes everything
// the conversion of that piece hands out, also when the filter releases what
// it held back, and at the end flag.
TEST(AcmStream, SizeQueryCoversWhatTheFilterHolds) {
    const std::pair<WAVEFORMATEX, WAVEFORMATEX> pairs[] = {
        {PcmFormat(8000, 1, 16), PcmFormat(16000, 1, 16)},
        {PcmFormat(44100, 2, 16), PcmFormat(8000, 1, 8)},
        {PcmFormat(8000, 2, 16), PcmFormat(11025, 2, 16)},
    };
    for (const auto& [src, dst] : pairs) {
        const std::vector<uint8_t> in(static_cast<size_t>(src.nAvgBytesPerSec), 0x35);
        Stream s(src, dst);
        for (size_t at = 0; at < in.size(); at += 1001) {
            const std::vector<uint8_t> part(in.begin() + at, in.begin() + std::min(at + 1001, in.size()));
            const uint32_t room = s.Size(static_cast<uint32_t>(part.size()), ACM_STREAMSIZEF_SOURCE);
            const bool last = at + 1001 >= in.size();
            const uint32_t flags = (at == 0 ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0);
            s.Convert(part, room, flags);
            EXPECT_TRUE(s.Convert({}, room, last ? ACM_STREAMCONVERTF_END : 0).empty())
                << src.nSamplesPerSec << " -> " << dst.nSamplesPerSec << " at " << at;
        }
    }
}

// A destination too small for the output keeps the rest for the next call.
TEST(AcmStream, SmallDestinationLosesNothing) {
    const WAVEFORMATEX src = PcmFormat(8000, 1, 16), dst = PcmFormat(11025, 1, 16);
    const auto in = Bytes16(Quantised(Tone(440, 0.5, 8000, 4000)));
    Stream whole(src, dst);
    const auto expected = whole.Convert(in, whole.Size(static_cast<uint32_t>(in.size()), 0), kStartEnd);
    Stream s(src, dst);
    std::vector<uint8_t> joined;
    size_t at = 0;
    for (int call = 0; call < 10000 && joined.size() < expected.size(); ++call) {
        const std::vector<uint8_t> part(in.begin() + at, in.end());
        uint32_t used = 0;
        const auto out = s.Convert(part, 98, call == 0 ? ACM_STREAMCONVERTF_START : ACM_STREAMCONVERTF_END, &used);
        at += used;
        joined.insert(joined.end(), out.begin(), out.end());
    }
    EXPECT_EQ(at, in.size());
    EXPECT_EQ(joined, expected);
}

}  // namespace
}  // namespace zv::platform
