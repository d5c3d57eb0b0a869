// Helpers of the reader tests: AAC WAV files (tag 16711) around the ADTS
// frames of a stream, and the reader opened through the exports.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "aac_test_support.h"
#include "reader_handle.h"
#include "riff_builder.h"

namespace zv::test {

// ADTS frames of a stream, up to the first non-frame.
inline std::vector<Bytes> AdtsFrames(const Bytes& stream) {
    std::vector<Bytes> frames;
    size_t at = 0;
    for (const uint32_t length : AdtsFrameLengths(stream.data(), stream.size())) {
        frames.emplace_back(stream.begin() + at, stream.begin() + at + length);
        at += length;
    }
    return frames;
}

// A WAV file of AAC-LC frames; its extra bytes are the AudioSpecificConfig
// (5 bits object type 2, 4 bits sampling frequency index, 4 bits channels).
inline Bytes AacWave(const std::vector<Bytes>& frames, uint32_t rate, uint16_t channels, uint32_t byteRate = 2000) {
    constexpr std::array<uint32_t, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                 22050, 16000, 12000, 11025, 8000,  7350};
    uint32_t index = 0;
    while (index + 1 < kRates.size() && kRates[index] != rate) ++index;
    const uint32_t config = (2u << 11) | (index << 7) | (uint32_t{channels} << 3);
    WAVEFORMATEX f{};
    f.wFormatTag = 0x4147;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = byteRate;
    f.nBlockAlign = 1;
    Bytes data;
    for (const Bytes& frame : frames) data.insert(data.end(), frame.begin(), frame.end());
    return WaveFile(f, data, {static_cast<uint8_t>(config >> 8), static_cast<uint8_t>(config)});
}

}  // namespace zv::test
