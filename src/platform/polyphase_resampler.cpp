#include "platform/polyphase_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zv::platform {

namespace {

// Filter: pass band to 0.8 and stop band from 1.0 of the lower Nyquist
// frequency, Kaiser window for 85 dB (beta = 0.1102 * (85 - 8.7)).
constexpr double kCutoff = 0.96;
constexpr double kBeta = 9.6;
constexpr uint32_t kHalfTapsAtLowerRate = 77;
constexpr uint32_t kMaxPhases = 1024;
constexpr uint32_t kLanes = 8;  // taps per row are a multiple of the widest vector
constexpr double kPi = 3.14159265358979323846;

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The taps for an output instant `fraction` of an input frame after the
// input frame at which the taps' centre lies, normalised to unity gain.
void DesignPhase(double fraction, double scale, uint32_t half, float* taps, uint32_t count) {
    double sum = 0;
    std::vector<double> h(count, 0.0);
    for (uint32_t i = 0; i < 2 * half; ++i) {
        const double t = static_cast<double>(i) - half + 1 - fraction;  // input frames from the instant
        const double x = t / half;
        if (x <= -1 || x >= 1) continue;
        const double arg = kPi * scale * kCutoff * t;
        const double sinc = t == 0 ? 1 : std::sin(arg) / arg;
        h[i] = scale * kCutoff * sinc * BesselI0(kBeta * std::sqrt(1 - x * x)) / BesselI0(kBeta);
        sum += h[i];
    }
    for (uint32_t i = 0; i < count; ++i) taps[i] = static_cast<float>(h[i] / sum);
}

typedef float Vec4 __attribute__((vector_size(16)));
typedef float Vec8 __attribute__((vector_size(32)));

inline Vec4 Load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx2"), always_inline)) inline Vec8 Load8(const float* p) {
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Dot products of n taps, n a multiple of kLanes, with independent
// accumulators for the widths the processor may have.
float DotSse(const float* x, const float* h, uint32_t n) {
    Vec4 a = {}, b = {};
    for (uint32_t i = 0; i < n; i += 8) {
        a += Load4(x + i) * Load4(h + i);
        b += Load4(x + i + 4) * Load4(h + i + 4);
    }
    const Vec4 s = a + b;
    return (s[0] + s[1]) + (s[2] + s[3]);
}

__attribute__((target("avx2"))) float DotAvx2(const float* x, const float* h, uint32_t n) {
    Vec8 a = {}, b = {};
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a += Load8(x + i) * Load8(h + i);
        b += Load8(x + i + 8) * Load8(h + i + 8);
    }
    if (i < n) a += Load8(x + i) * Load8(h + i);
    const Vec8 s = a + b;
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Nearest integer without a branch: adding 1.5 * 2^23 leaves the rounded
// value in the low bits of the float.
int16_t ToSample(float v) {
    constexpr float kRound = 12582912.0f;
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return static_cast<int16_t>(static_cast<int32_t>(v + kRound) - static_cast<int32_t>(kRound));
}

}  // namespace

PolyphaseResampler::PolyphaseResampler(uint32_t channels, uint32_t inRate, uint32_t outRate)
    : channels_(channels),
      dot_(__builtin_cpu_supports("avx2") ? &DotAvx2 : &DotSse),
      history_(channels) {
    const uint32_t g = std::gcd(inRate, outRate);
    up_ = outRate / g;
    down_ = inRate / g;
    const double scale = std::min(1.0, static_cast<double>(outRate) / inRate);
    half_ = static_cast<uint32_t>(std::ceil(kHalfTapsAtLowerRate / scale));
    taps_ = (2 * half_ + kLanes - 1) / kLanes * kLanes;
    exact_ = up_ <= kMaxPhases;
    phases_ = exact_ ? up_ : kMaxPhases;
    const uint32_t rows = exact_ ? phases_ : phases_ + 1;
    table_.resize(static_cast<size_t>(rows) * taps_);
    for (uint32_t p = 0; p < rows; ++p) {
        DesignPhase(static_cast<double>(p) / phases_, scale, half_, &table_[static_cast<size_t>(p) * taps_], taps_);
    }
    Reset();
}

void PolyphaseResampler::Reset() {
    // The signal is 0 before its first frame: the taps before it read zeros.
    for (auto& h : history_) h.assign(half_ - 1, 0.0f);
    base_ = -static_cast<int64_t>(half_ - 1);
    framesIn_ = 0;
    framesOut_ = 0;
    center_ = 0;
    phase_ = 0;
}

void PolyphaseResampler::Append(const int16_t* in, uint32_t frames) {
    for (uint32_t c = 0; c < channels_; ++c) {
        std::vector<float>& h = history_[c];
        const size_t at = h.size();
        h.resize(at + frames);
        for (uint32_t i = 0; i < frames; ++i) h[at + i] = in[static_cast<size_t>(i) * channels_ + c];
    }
}

void PolyphaseResampler::Process(const int16_t* in, uint32_t frames, std::vector<int16_t>& out) {
    Append(in, frames);
    framesIn_ += frames;
    Produce(out, UINT64_MAX);
}

void PolyphaseResampler::Flush(std::vector<int16_t>& out) {
    const uint64_t total = (framesIn_ * up_ + down_ - 1) / down_;
    const std::vector<int16_t> zeros(static_cast<size_t>(taps_) * channels_, 0);
    Append(zeros.data(), taps_);
    Produce(out, total);
    Reset();
}

// Every output whose taps lie within the history, up to `limit` outputs in all.
void PolyphaseResampler::Produce(std::vector<int16_t>& out, uint64_t limit) {
    const int64_t available = base_ + static_cast<int64_t>(history_[0].size());
    const uint32_t step = down_ / up_, stepPhase = down_ % up_;
    std::vector<float> interpolated(exact_ ? 0 : taps_);
    const int64_t pending = available - center_;
    if (pending > 0) out.reserve(out.size() + (static_cast<uint64_t>(pending) * up_ / down_ + 2) * channels_);
    while (framesOut_ < limit && center_ - static_cast<int64_t>(half_) + 1 + taps_ <= available) {
        const float* taps = exact_ ? &table_[static_cast<size_t>(phase_) * taps_] : Taps(interpolated.data());
        const size_t first = static_cast<size_t>(center_ - half_ + 1 - base_);
        for (uint32_t c = 0; c < channels_; ++c) out.push_back(ToSample(dot_(&history_[c][first], taps, taps_)));
        ++framesOut_;
        center_ += step;
        phase_ += stepPhase;
        if (phase_ >= up_) {
            phase_ -= up_;
            ++center_;
        }
    }
    // Drop the history that no later output reads.
    const int64_t keep = center_ - static_cast<int64_t>(half_) + 1;
    if (keep - base_ > 4096) {
        const size_t drop = static_cast<size_t>(keep - base_);
        for (auto& h : history_) h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ = keep;
    }
}

// Taps between two rows of the grid, linearly interpolated.
const float* PolyphaseResampler::Taps(float* scratch) const {
    const double position = static_cast<double>(phase_) * phases_ / up_;
    const uint32_t row = static_cast<uint32_t>(position);
    const auto weight = static_cast<float>(position - row);
    const float* a = &table_[static_cast<size_t>(row) * taps_];
    const float* b = a + taps_;
    for (uint32_t i = 0; i < taps_; ++i) scratch[i] = a[i] + weight * (b[i] - a[i]);
    return scratch;
}

}  // namespace zv::platform
