/*
 * Narrow paths are taken as UTF-8, so Utf8ToUtf16 decides the result.
 */
#include "platform/ansi_path.h"

#include "platform/unicode_path.h"

namespace zv::platform {

bool AnsiPathToUtf16(const char* path, std::u16string* out) { return Utf8ToUtf16(path, out); }

}  // namespace zv::platform
