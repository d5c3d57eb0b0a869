#include "frequency_analyzer.h"

#include <algorithm>
#include <cmath>

namespace zv::tool {

namespace {

// Frames of at least about 30 ms: the FFT length is the power of two at or
// above rate / 32 that also gives every frequency row below the top
// frequency a bin of its own.
constexpr uint32_t kFramesPerSecond = 32;
// Power below this (-130 dBFS) is taken as silence.
constexpr double kPowerFloor = 1e-13;

constexpr double kPi = 3.14159265358979323846;

// In-place iterative radix-2 FFT.
void Fft(std::vector<std::complex<float>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * kPi / static_cast<double>(length);
        const std::complex<float> step(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        for (size_t i = 0; i < n; i += length) {
            std::complex<float> w(1, 0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> u = x[i + k];
                const std::complex<float> v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

FrequencyAnalyzer::FrequencyAnalyzer(uint32_t rate, uint32_t topHz, uint64_t totalSamples, uint32_t columns,
                                     uint32_t rows)
    : rate_(rate), totalSamples_(std::max<uint64_t>(totalSamples, 1)), columns_(columns), rows_(rows), size_(64) {
    const uint32_t top = std::clamp(topHz, 1u, std::max(rate / 2, 1u));
    auto binsBelowTop = [&] { return std::max<size_t>(size_ * top / std::max(rate, 1u), 1); };
    while (size_ < rate / kFramesPerSecond || binsBelowTop() < rows) size_ <<= 1;
    bins_ = std::min(binsBelowTop(), size_ / 2);
    window_.resize(size_);
    // A sine of amplitude 1 gives a bin of magnitude sum(window) / 2.
    const double gain = 2.0 / (0.5 * static_cast<double>(size_)) / 32768.0;
    for (size_t i = 0; i < size_; ++i) {
        window_[i] = static_cast<float>((0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / size_)) * gain);
    }
    // Frames overlap by half, or more where the audio is too short to give every column one.
    hop_ = static_cast<size_t>(std::clamp<uint64_t>(totalSamples_ / columns_, 1, size_ / 2));
    frame_.resize(size_);
    fft_.resize(size_);
    power_.assign(size_t{columns_} * rows_, 0);
    frames_.assign(columns_, 0);
}

void FrequencyAnalyzer::Push(const int16_t* samples, size_t count) {
    while (count > 0) {
        const size_t n = std::min(count, size_ - frameFill_);
        std::copy(samples, samples + n, frame_.begin() + static_cast<std::ptrdiff_t>(frameFill_));
        frameFill_ += n;
        samples += n;
        count -= n;
        if (frameFill_ == size_) {
            Analyse();
            std::copy(frame_.begin() + static_cast<std::ptrdiff_t>(hop_), frame_.end(), frame_.begin());
            frameFill_ = size_ - hop_;
            frameStart_ += hop_;
        }
    }
}

void FrequencyAnalyzer::Analyse() {
    for (size_t i = 0; i < size_; ++i) fft_[i] = std::complex<float>(window_[i] * frame_[i], 0);
    Fft(fft_);
    const uint64_t centre = frameStart_ + size_ / 2;
    const auto column = static_cast<uint32_t>(std::min<uint64_t>(centre * columns_ / totalSamples_, columns_ - 1));
    for (uint32_t row = 0; row < rows_; ++row) {
        const uint32_t fromBottom = rows_ - 1 - row;
        const size_t lo = fromBottom * bins_ / rows_;
        const size_t hi = std::max(lo + 1, (fromBottom + 1) * bins_ / rows_);
        double sum = 0;
        for (size_t b = lo; b < hi; ++b) sum += std::norm(fft_[b]);
        power_[size_t{column} * rows_ + row] += sum / static_cast<double>(hi - lo);
    }
    ++frames_[column];
}

std::vector<float> FrequencyAnalyzer::PowerDb() const {
    std::vector<float> db(power_.size());
    // Columns before the first frame's centre take the first analysed column.
    int64_t source = -1;
    for (uint32_t c = 0; c < columns_ && source < 0; ++c) {
        if (frames_[c] != 0) source = c;
    }
    for (uint32_t c = 0; c < columns_; ++c) {
        if (frames_[c] != 0) source = c;
        for (uint32_t r = 0; r < rows_; ++r) {
            double p = 0;
            if (source >= 0) {
                const size_t s = static_cast<size_t>(source);
                p = power_[s * rows_ + r] / frames_[s];
            }
            db[size_t{c} * rows_ + r] = static_cast<float>(10 * std::log10(p + kPowerFloor));
        }
    }
    return db;
}

}  // namespace zv::tool
