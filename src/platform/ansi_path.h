// Paths in the system's ANSI code page, taken to UTF-16.
#pragma once

#include <string>

namespace zv::platform {

// The zero-terminated path in UTF-16; false when the code page cannot
// convert it. Windows: the ANSI code page (CP_ACP). Linux: UTF-8, the
// encoding of its file names.
bool AnsiPathToUtf16(const char* path, std::u16string* out);

}  // namespace zv::platform
