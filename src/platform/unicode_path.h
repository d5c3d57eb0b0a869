// Paths between the platform's UTF-16 strings and the UTF-8 names of the
// file system.
#pragma once

#include <string>

namespace zv::platform {

// UTF-16 (zero-terminated) to UTF-8; false on an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* text, std::string* out);
// UTF-8 (zero-terminated) to UTF-16; false on an invalid or overlong
// sequence, an encoded surrogate or a value above U+10FFFF.
bool Utf8ToUtf16(const char* text, std::u16string* out);

}  // namespace zv::platform
