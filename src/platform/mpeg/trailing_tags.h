// The tags that editors append after the frames of an MPEG audio file:
// ID3v1 (128 bytes), APEv1/APEv2 and Lyrics3 v1/v2, in any order and number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zv::platform {

// Reads count bytes at an input position into the buffer; false when they
// did not all come.
using ReadAt = std::function<bool(int64_t position, uint8_t* buffer, size_t count)>;

// The input position where the tags at the end of an input of `length`
// bytes begin (length itself without such tags). `start` is where the audio
// begins; no tag reaches before it.
int64_t AudioEndBeforeTrailingTags(int64_t start, int64_t length, const ReadAt& readAt);

}  // namespace zv::platform
