// Whole AMR storage-format frame bytes, header byte included, by the frame
// type in bits 3-6 of the header byte (3GPP TS 26.101 and 26.201). 0 marks
// a type that ends decoding. Type 15 (NO_DATA) is the header byte alone; the
// decoder fills its frame with comfort noise or silence, as in each pause of
// a recording made with discontinuous transmission.
#pragma once

#include <array>
#include <cstdint>

namespace zv::core {

// Types 0-7: 4.75-12.2 kbit/s, 8: SID, 15: NO_DATA.
inline constexpr std::array<uint8_t, 16> kAmrNbFrameBytes = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};
// Types 0-8: 6.6-23.85 kbit/s, 9: SID, 14: SPEECH_LOST, 15: NO_DATA.
inline constexpr std::array<uint8_t, 16> kAmrWbFrameBytes = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 6, 0, 0, 0, 1, 1};

// The whole frame bytes that a storage frame's header byte announces.
inline uint32_t AmrFrameBytes(const std::array<uint8_t, 16>& table, uint8_t headerByte) {
    return table[(headerByte >> 3) & 15];
}

}  // namespace zv::core
