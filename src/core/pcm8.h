// 8-bit PCM and the 16-bit samples it stands for. 8-bit PCM is unsigned,
// silence at 128; 16-bit PCM is signed, silence at 0.
#pragma once

#include <cstdint>

namespace zv::core {

// 128 -> 0, 0 -> -32768, 255 -> 32512.
inline int16_t SampleFromPcm8(uint8_t byte) { return static_cast<int16_t>((byte - 128) * 256); }

// The top eight bits, offset to unsigned: -32768 -> 0, 0 -> 128, 32767 -> 255.
inline uint8_t Pcm8FromSample(int16_t sample) { return static_cast<uint8_t>((sample + 32768) >> 8); }

}  // namespace zv::core
