// The "VBRI" header that the Fraunhofer encoder writes into the first frame
// of a layer III stream (a frame that decoders take for silent audio).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/mpeg/mpa_frame_header.h"

namespace zv::platform {

struct VbriHeader {
    uint32_t bytes = 0;   // of the stream
    uint32_t frames = 0;  // of the stream
};

// Reads a "VBRI" header from a whole layer III frame; nothing for another
// layer, another text, or fields that run past the frame.
std::optional<VbriHeader> ReadVbriHeader(const MpaFrameHeader& header, const uint8_t* frame, size_t length);

}  // namespace zv::platform
