// The ID3v2 tag that may stand before an MPEG audio stream, or between its
// frames where a tag editor appended one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv::platform {

constexpr size_t kId3v2HeaderBytes = 10;

// The whole length of the tag whose 10-byte header the bytes hold: header,
// body and the footer that flag 0x10 announces. Nothing when fewer than 10
// came or they are not such a header.
std::optional<uint32_t> Id3v2TagLength(const uint8_t* bytes, size_t count);

}  // namespace zv::platform
