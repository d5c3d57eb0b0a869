// Every G.726 kernel of the engine against the plain scalar coder: random
// samples and random code words at every rate, buffer after buffer from the
// reset state, the bytes, the samples and the coder state compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/g72x_kernels.h"

namespace {

using zv::core::g72x::CoderState;
using zv::core::g72x::Kernel;

constexpr int kBuffers = 40;
// At 1000 samples the coded size is a whole number of bytes for each width: 250, 375, 500 and 625
// bytes for 2, 3, 4 and 5 bits, so no buffer ends inside a byte.
constexpr int32_t kBufferSamples = 8 * 125;  // whole packing groups at every rate

// The kinds of input: full-scale noise drives the coder to its limits,
// tones of random pitch and level with noise keep it where speech runs.
enum class Signal { kNoise, kTones };

// The generator is taken by reference and advances with each call, so changing the number or order
// of draws here changes the input a given seed produces.
std::vector<int16_t> RandomSamples(std::mt19937& random, Signal signal, int32_t n) {
    std::vector<int16_t> samples(static_cast<size_t>(n));
    if (signal == Signal::kNoise) {
        std::uniform_int_distribution<int32_t> any(-32768, 32767);
        for (int16_t& s : samples) s = static_cast<int16_t>(any(random));
        return samples;
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The exponent spreads levels evenly in decibels: a draw of 0 gives 30000, 0.5 gives 300, and
    // draws near 1 approach 3.
    const double level = std::pow(10.0, -4.0 * unit(random)) * 30000.0;
    // Radians per sample, from 0.01 to 1.51, which stays below pi and so below the Nyquist limit.
    const double step = 0.01 + 1.5 * unit(random);
    std::normal_distribution<double> noise(0.0, level * 0.05);
    for (int32_t i = 0; i < n; ++i) {
        const double v = level * std::sin(step * i) + noise(random);
        // Noise can push a loud tone past the 16-bit range, so the value is clamped before
        // rounding; otherwise the narrowing cast could turn a peak into the opposite sign.
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
    }
    return samples;
}

// Compares field by field, since a memcmp of the whole struct would also read any padding. A field
// added to CoderState must be added here, or a difference in it goes unnoticed.
bool SameState(const CoderState& a, const CoderState& b) {
    return a.YL == b.YL && a.YU == b.YU && a.DMS == b.DMS && a.DML == b.DML && a.AP == b.AP && a.TD == b.TD &&
           std::memcmp(a.A, b.A, sizeof a.A) == 0 && std::memcmp(a.B, b.B, sizeof a.B) == 0 &&
           std::memcmp(a.PK, b.PK, sizeof a.PK) == 0 && std::memcmp(a.DQ, b.DQ, sizeof a.DQ) == 0 &&
           std::memcmp(a.SR, b.SR, sizeof a.SR) == 0;
}

struct Case {
    const Kernel* kernel;
    int bits;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.kernel->name << " at " << c.bits * 8 << " kbit/s"; }

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// kernel names must be distinct and keep to those characters.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.kernel->name) + "_" + std::to_string(info.param.bits * 8) + "k";
}

// The scalar kernel is left out because it is the reference. Kernels the processor lacks are still
// listed, and SetUp skips them.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Kernel* kernel : zv::core::g72x::kKernels) {
        if (kernel == &zv::core::g72x::kScalarKernel) continue;
        for (int bits = 2; bits <= 5; ++bits) cases.push_back({kernel, bits});
    }
    return cases;
}

class G72xKernel : public testing::TestWithParam<Case> {
protected:
    // A skip in SetUp keeps the test body from running, so an unsupported kernel's code is not
    // called.
    void SetUp() override {
        if (!GetParam().kernel->supported()) GTEST_SKIP() << GetParam().kernel->name << " not on this processor";
    }
    // Maps 2 to 5 bits onto indices 0 to 3 of the encode and decode tables.
    size_t Rate() const { return static_cast<size_t>(GetParam().bits - 2); }
    const Kernel& Scalar() const { return zv::core::g72x::kScalarKernel; }
};

// A random seed a run, or ZV_SEED's to repeat one.
uint32_t Seed() {
    const char* chosen = std::getenv("ZV_SEED");
    return chosen != nullptr ? static_cast<uint32_t>(std::strtoul(chosen, nullptr, 10)) : std::random_device{}();
}

TEST_P(G72xKernel, EncodesRandomSamplesAsTheScalarCoder) {
    const uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZV_SEED repeats it)");
    std::mt19937 random(seed);
    for (Signal signal : {Signal::kNoise, Signal::kTones}) {
        // Both states restart for each signal kind, then carry over from buffer to buffer, so
        // later buffers test adaptation far from reset.
        CoderState ours = zv::core::g72x::ResetState(), plain = ours;
        for (int buffer = 0; buffer < kBuffers; ++buffer) {
            const std::vector<int16_t> samples = RandomSamples(random, signal, kBufferSamples);
            std::vector<uint8_t> got(kBufferSamples), want(kBufferSamples);
            const int32_t n = GetParam().kernel->encode[Rate()](ours, samples.data(), kBufferSamples, got.data());
            // The assertions stop at the first mismatch, because once the states diverge later
            // buffers would only repeat the failure.
            ASSERT_EQ(n, Scalar().encode[Rate()](plain, samples.data(), kBufferSamples, want.data()));
            ASSERT_EQ(n, kBufferSamples * GetParam().bits / 8);
            ASSERT_EQ(got, want) << "buffer " << buffer << (signal == Signal::kNoise ? " noise" : " tones");
            ASSERT_TRUE(SameState(ours, plain)) << "buffer " << buffer;
        }
    }
}

TEST_P(G72xKernel, DecodesRandomCodesAsTheScalarCoder) {
    const uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZV_SEED repeats it)");
    std::mt19937 random(seed);
    CoderState ours = zv::core::g72x::ResetState(), plain = ours;
    const int32_t bytes = kBufferSamples * GetParam().bits / 8;
    for (int buffer = 0; buffer < kBuffers; ++buffer) {
        std::vector<uint8_t> codes(static_cast<size_t>(bytes));
        // Every few buffers the codes keep to the smaller magnitudes, where
        // the coder leaves its limits and adapts back.
        const uint32_t keep = buffer % 4 == 3 ? 0x33 : 0xFF;
        // In buffers 3, 7 and so on up to 39, the mask 0x33 clears bits 2, 3, 6 and 7 of each
        // byte.
        for (uint8_t& c : codes) c = static_cast<uint8_t>(random() & keep);
        std::vector<int16_t> got(kBufferSamples), want(kBufferSamples);
        // The count passed and returned is in samples, whereas encode returns bytes.
        ASSERT_EQ(GetParam().kernel->decode[Rate()](ours, codes.data(), kBufferSamples, got.data()), kBufferSamples);
        ASSERT_EQ(Scalar().decode[Rate()](plain, codes.data(), kBufferSamples, want.data()), kBufferSamples);
        ASSERT_EQ(got, want) << "buffer " << buffer;
        ASSERT_TRUE(SameState(ours, plain)) << "buffer " << buffer;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKernelAndRate, G72xKernel, testing::ValuesIn(AllCases()), CaseName);

TEST(G72xKernels, TheFastestIsTheLastThatTheProcessorRuns) {
    const Kernel& fastest = zv::core::g72x::FastestKernel();
    EXPECT_TRUE(fastest.supported());
    bool after = false;
    for (const Kernel* kernel : zv::core::g72x::kKernels) {
        if (after) {
            EXPECT_FALSE(kernel->supported()) << kernel->name;
        }
        // Set after the check, so only kernels listed behind the fastest must be unsupported.
        if (kernel == &fastest) after = true;
    }
    std::printf("fastest G.726 kernel here: %s\n", fastest.name);
}

}  // namespace
