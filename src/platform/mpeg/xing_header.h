// The "Xing" VBR header that an encoder writes into the first frame of a
// layer III stream in place of audio ("Info" for constant bit rate).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/mpeg/mpa_frame_header.h"

namespace zv::platform {

struct XingHeader {
    std::optional<uint32_t> frames;
    std::optional<uint32_t> bytes;
    std::optional<std::array<uint8_t, 100>> toc;  // table of contents: byte position / 256 by percent of time
};

// Offset of the tag text in a layer III frame: after the header, the CRC
// when present, and the side information.
size_t XingTagOffset(const MpaFrameHeader& header);

enum class XingTag { kNone, kXing, kInfo };

// The tag text a layer III frame carries: "Xing" (VBR) or "Info" (CBR).
XingTag FindXingTag(const MpaFrameHeader& header, const uint8_t* frame, size_t length);

// True when a layer III frame carries the tag text "Xing" or "Info".
bool HasInfoTag(const MpaFrameHeader& header, const uint8_t* frame, size_t length);

// Reads a "Xing" header (only that text) from a whole layer III frame.
// Nothing for another layer, another text, or fields that run past the frame.
std::optional<XingHeader> ReadXingHeader(const MpaFrameHeader& header, const uint8_t* frame, size_t length);

}  // namespace zv::platform
