// The shape of interleaved PCM: channels, sampling rate and sample width.
#pragma once

#include <cstdint>
#include <string>

namespace zv::tool {

struct PcmShape {
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;

    uint32_t BlockAlign() const { return uint32_t{channels} * bits / 8; }
    uint32_t BytesPerSecond() const { return rate * BlockAlign(); }
    bool operator==(const PcmShape& other) const {
        return channels == other.channels && rate == other.rate && bits == other.bits;
    }
    bool operator!=(const PcmShape& other) const { return !(*this == other); }
    // "8000 Hz 16-bit mono"
    std::string Describe() const;
};

// What a reader delivers when it does not tell its source format (MPEG
// audio), and what the tool opens a recording at to learn its format.
constexpr PcmShape kFallbackShape{1, 8000, 16};

}  // namespace zv::tool
