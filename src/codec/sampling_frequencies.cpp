/*
 * Maps sampling-frequency indexes to rates by table lookup, and rates back to indexes by a linear
 * search of the same table.
 */
#include "codec/sampling_frequencies.h"

#include <array>
#include <cstddef>

namespace zv::codec {

namespace {

// Sampling-frequency index -> rate in Hz; 13..15 are reserved (0).
static constexpr std::array<uint32_t, 16> kSamplingFrequencies = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350, 0, 0, 0};

}  // namespace

uint32_t SamplingFrequency(uint32_t index) {
    return index < kSamplingFrequencies.size() ? kSamplingFrequencies[index] : 0;
}

int32_t SamplingFrequencyIndex(uint32_t rate) {
    // Only exact rates match: 44100 gives 4, 44000 gives -1.
    for (size_t i = 0; i < kSamplingFrequencies.size(); ++i) {
        if (kSamplingFrequencies[i] == rate) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace zv::codec
