// IMA ADPCM (DVI, 4 bits per sample) in the WAV block layout of format tag 17.
#pragma once

#include <array>
#include <cstdint>

namespace zv::core {

// Block layout, for C channels (C = 1 or 2):
//
//   byte            field
//   4c + 0, 4c + 1  channel c: first sample, signed 16-bit little-endian
//   4c + 2          channel c: step index 0..88
//   4c + 3          channel c: reserved, 0
//   4C ...          groups of 4 bytes per channel in channel order, each
//                   group 8 codes of that channel, low nibble first
//
// A block of B bytes holds 1 + 8 * floor((B - 4C) / 4C) samples per channel.
// The encoder carries each channel's step index from block to block.
class ImaAdpcmBlockCoder {
public:
    // Samples per channel that a block of blockAlign bytes holds; 0 when it
    // is shorter than the block header.
    static int32_t SamplesPerBlock(int32_t blockAlign, int32_t channels);

    // Decodes a block of `length` bytes, or the start of one, into at most
    // samplesPerBlock interleaved frames; returns the frames written.
    static int32_t DecodeBlock(const uint8_t* block, int32_t length, int32_t channels, int32_t samplesPerBlock,
                               int16_t* out);

    // Encodes 1..SamplesPerBlock(blockAlign) interleaved frames into the
    // block header and as many whole groups as they need; returns the bytes
    // written (blockAlign for a full block, unused code nibbles 0).
    int32_t EncodeBlock(const int16_t* in, int32_t frames, int32_t channels, uint8_t* out);

    // Back to step index 0 on every channel.
    void Reset() { stepIndex_ = {}; }

private:
    std::array<int32_t, 2> stepIndex_{};
};

}  // namespace zv::core
