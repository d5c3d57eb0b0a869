// Short-time power spectra of mono 16-bit PCM, gathered into a fixed grid
// of time columns and frequency rows (0 Hz to a top frequency of at most
// half the rate).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::tool {

class FrequencyAnalyzer {
public:
    // `totalSamples` spreads the audio over the columns.
    FrequencyAnalyzer(uint32_t rate, uint32_t topHz, uint64_t totalSamples, uint32_t columns, uint32_t rows);

    void Push(const int16_t* samples, size_t count);
    // Mean power in dBFS per cell (a full-scale sine in one cell is 0 dB),
    // row 0 the highest frequency; a column that no frame fell into takes
    // its left neighbour's values (the first analysed column's at the start).
    std::vector<float> PowerDb() const;

    uint32_t rate() const { return rate_; }

private:
    void Analyse();

    uint32_t rate_;
    uint64_t totalSamples_;
    uint32_t columns_;
    uint32_t rows_;
    size_t size_;  // FFT length, a power of two
    size_t bins_;  // the bins from 0 Hz to the top frequency
    size_t hop_;   // samples from one frame to the next
    std::vector<float> window_;  // Hann, scaled so that a full-scale sine peaks at 1
    std::vector<int16_t> frame_;
    size_t frameFill_ = 0;
    uint64_t frameStart_ = 0;  // sample index of frame_[0]
    std::vector<std::complex<float>> fft_;
    std::vector<double> power_;     // columns × rows
    std::vector<uint32_t> frames_;  // per column
};

}  // namespace zv::tool
