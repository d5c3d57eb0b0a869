// The 7-byte ADTS frame header (ISO/IEC 13818-7, 14496-3), read from bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::core {

constexpr uint32_t kAdtsHeaderBytes = 7;
constexpr uint32_t kAdtsCrcBytes = 2;           // behind the header when protection is on
constexpr uint32_t kMaxAdtsFrameBytes = 8191;   // 13-bit frame length

struct AdtsHeader {
    bool sync = false;               // syncword 0xFFF and layer 0
    uint32_t frameLength = 0;        // header included
    uint32_t rawBlocks = 0;          // raw data blocks in the frame, 1..4
    uint8_t samplingIndex = 0;       // sampling-frequency index
    uint8_t channelConfiguration = 0;
    uint8_t objectType = 0;          // profile + 1 (2 LC)
    bool protection = false;         // a CRC follows the header

    // A header whose frame holds at least the header (and its CRC).
    bool valid() const;
    // Same sampling-frequency index, channel configuration and object type.
    bool SameStreamAs(const AdtsHeader& other) const;
};

// The header at bytes; sync false when fewer than 7 bytes are available or
// they do not start an ADTS header.
AdtsHeader ParseAdtsHeader(const uint8_t* bytes, size_t available);

// True when the bytes start with the 12-bit syncword alone, which decoders
// take as the start of an ADTS stream whatever follows.
bool StartsWithAdtsSyncword(const uint8_t* bytes, size_t available);

}  // namespace zv::core
