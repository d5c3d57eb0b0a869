#include "platform/mpeg/id3v2_tag.h"

namespace zv::platform {

namespace {

constexpr uint8_t kFooterFlag = 0x10;
constexpr uint32_t kFooterBytes = 10;

}  // namespace

// Header: 3 "ID3" | 2 version (neither byte 0xFF) | 1 flags (0x10: a footer follows the body) |
// 4 body length, synchsafe (7 bits a byte, top bit clear, most significant first).
std::optional<uint32_t> Id3v2TagLength(const uint8_t* bytes, size_t count) {
    if (count < kId3v2HeaderBytes || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3') return std::nullopt;
    if (bytes[3] == 0xFF || bytes[4] == 0xFF) return std::nullopt;
    uint32_t length = 0;
    for (size_t i = 6; i < kId3v2HeaderBytes; ++i) {
        if (bytes[i] & 0x80) return std::nullopt;
        length = length << 7 | bytes[i];
    }
    return length + static_cast<uint32_t>(kId3v2HeaderBytes) + ((bytes[5] & kFooterFlag) ? kFooterBytes : 0);
}

}  // namespace zv::platform
