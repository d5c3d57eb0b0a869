/*
 * Finds the tag text in a layer III frame and reads the optional fields behind it. TagIs makes the
 * layer and bounds checks for the other functions, at the place XingTagOffset works out.
 * ReadXingHeader then moves a cursor over the fields that the flag word announces and returns
 * nothing at all if one of them is cut short.
 */
#include "platform/mpeg/xing_header.h"

#include <cstring>

namespace zv::platform {

namespace {

// Flag bits of the word after the text, each announcing a field in this order.
constexpr uint32_t kFramesFlag = 1;
constexpr uint32_t kBytesFlag = 2;
constexpr uint32_t kTocFlag = 4;
constexpr size_t kTagBytes = 4;
constexpr size_t kWordBytes = 4;
constexpr size_t kTocBytes = 100;

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool TagIs(const MpaFrameHeader& header, const uint8_t* frame, size_t length, const char* text) {
    if (header.layer != 3) return false;
    const size_t offset = XingTagOffset(header);
    // The comparison with offset comes first because the subtraction is unsigned and would wrap
    // for a shorter frame.
    return length >= offset && length - offset >= kTagBytes && std::memcmp(frame + offset, text, kTagBytes) == 0;
}

}  // namespace

size_t XingTagOffset(const MpaFrameHeader& header) {
    return kMpaHeaderBytes + (header.crc ? 2 : 0) + MpaSideInfoBytes(header);
}

XingTag FindXingTag(const MpaFrameHeader& header, const uint8_t* frame, size_t length) {
    if (TagIs(header, frame, length, "Xing")) return XingTag::kXing;
    if (TagIs(header, frame, length, "Info")) return XingTag::kInfo;
    return XingTag::kNone;
}

bool HasInfoTag(const MpaFrameHeader& header, const uint8_t* frame, size_t length) {
    return FindXingTag(header, frame, length) != XingTag::kNone;
}

// Layout from the tag on:
//   4 "Xing" | 4 flags (big-endian)
//   4 frame count (flag 1) | 4 byte count (flag 2) | 100 table of contents (flag 4) | 4 VBR scale (flag 8)
std::optional<XingHeader> ReadXingHeader(const MpaFrameHeader& header, const uint8_t* frame, size_t length) {
    if (!TagIs(header, frame, length, "Xing")) return std::nullopt;
    size_t at = XingTagOffset(header) + kTagBytes;
    // TagIs has shown that the text fits, so at is at most length and the subtraction cannot wrap;
    // each later check keeps this true.
    if (length - at < kWordBytes) return std::nullopt;
    const uint32_t flags = BigEndian32(frame + at);
    at += kWordBytes;
    XingHeader xing;
    // An absent field takes up no bytes, so the cursor moves only for set flags: with flags 5 the
    // frame count is 8 bytes after the tag's start and the table 12.
    if (flags & kFramesFlag) {
        if (length - at < kWordBytes) return std::nullopt;
        xing.frames = BigEndian32(frame + at);
        at += kWordBytes;
    }
    if (flags & kBytesFlag) {
        if (length - at < kWordBytes) return std::nullopt;
        xing.bytes = BigEndian32(frame + at);
        at += kWordBytes;
    }
    if (flags & kTocFlag) {
        if (length - at < kTocBytes) return std::nullopt;
        std::array<uint8_t, kTocBytes> toc{};
        std::memcpy(toc.data(), frame + at, kTocBytes);
        xing.toc = toc;
    }
    return xing;
}

}  // namespace zv::platform
