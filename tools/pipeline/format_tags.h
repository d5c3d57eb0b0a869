// Names of the format tags a recording's "fmt " record may carry.
#pragma once

#include <cstdint>

namespace zv::tool {

// "unknown" for a tag not in the table.
const char* FormatTagName(uint16_t tag);

}  // namespace zv::tool
