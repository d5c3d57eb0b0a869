#include "core/adts_header.h"

namespace zv::core {

// ADTS fixed and variable header (bits, most significant first):
//   byte 0    syncword 0xFF
//   byte 1    syncword 0xF | ID | layer (2, always 0) | protection_absent
//   byte 2    profile (2) | sampling_frequency_index (4) | private | channel_configuration bit 2
//   byte 3    channel_configuration bits 1..0 | original, home, copyright bits | aac_frame_length bits 12..11
//   byte 4    aac_frame_length bits 10..3
//   byte 5    aac_frame_length bits 2..0 | buffer fullness bits 10..6
//   byte 6    buffer fullness bits 5..0 | raw data blocks in frame - 1 (2)
AdtsHeader ParseAdtsHeader(const uint8_t* bytes, size_t available) {
    AdtsHeader header;
    if (available < kAdtsHeaderBytes || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) return header;
    header.sync = true;
    header.protection = (bytes[1] & 1) == 0;
    header.objectType = static_cast<uint8_t>((bytes[2] >> 6) + 1);
    header.samplingIndex = static_cast<uint8_t>((bytes[2] >> 2) & 0xF);
    header.channelConfiguration = static_cast<uint8_t>(((bytes[2] & 1) << 2) | (bytes[3] >> 6));
    header.frameLength = ((bytes[3] & 3u) << 11) | (static_cast<uint32_t>(bytes[4]) << 3) | (bytes[5] >> 5);
    header.rawBlocks = (bytes[6] & 3u) + 1;
    return header;
}

bool StartsWithAdtsSyncword(const uint8_t* bytes, size_t available) {
    return available >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF0) == 0xF0;
}

bool AdtsHeader::valid() const {
    return sync && frameLength >= kAdtsHeaderBytes + (protection ? kAdtsCrcBytes : 0);
}

bool AdtsHeader::SameStreamAs(const AdtsHeader& other) const {
    return samplingIndex == other.samplingIndex && channelConfiguration == other.channelConfiguration &&
           objectType == other.objectType;
}

}  // namespace zv::core
