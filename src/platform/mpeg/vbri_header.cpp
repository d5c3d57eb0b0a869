#include "platform/mpeg/vbri_header.h"

#include <cstring>

namespace zv::platform {

namespace {

// After the 4 header bytes and 32 bytes of side information, whatever the mode.
constexpr size_t kTagOffset = 36;
constexpr size_t kFieldsBytes = 18;  // from the text to the frame count's end

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// Layout from byte 36 on (big-endian):
//   4 "VBRI" | 2 version | 2 delay | 2 quality | 4 stream bytes | 4 frames |
//   2 table entries | 2 table scale | 2 bytes per entry | 2 frames per entry | table
std::optional<VbriHeader> ReadVbriHeader(const MpaFrameHeader& header, const uint8_t* frame, size_t length) {
    if (header.layer != 3 || length < kTagOffset || length - kTagOffset < kFieldsBytes) return std::nullopt;
    const uint8_t* at = frame + kTagOffset;
    if (std::memcmp(at, "VBRI", 4) != 0) return std::nullopt;
    VbriHeader vbri;
    vbri.bytes = BigEndian32(at + 10);
    vbri.frames = BigEndian32(at + 14);
    return vbri;
}

}  // namespace zv::platform
