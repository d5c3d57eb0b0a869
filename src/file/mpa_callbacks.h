// The input callbacks of an MPEG audio decoding context; the user handle
// comes first in each.
#pragma once

#include <cstdint>

namespace zv::file {

struct MpaCallbacks {
    // Bytes read (fewer at the end of the input), -1 on error; required.
    int32_t (*read)(void* user, uint8_t* buffer, int32_t count);
    // To an absolute position, non-zero on success; null: the input cannot seek.
    int32_t (*seek)(void* user, int64_t position);
    // Total bytes, -1 when unknown; null: unknown.
    int64_t (*size)(void* user);
    // Current position in bytes; required.
    int64_t (*tell)(void* user);
};

}  // namespace zv::file
