// Buffered binary file streams, opened by UTF-16 path, with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zv::platform {

// Opens a file for buffered binary reading ("rb"); null on failure, also
// for a path that is not valid UTF-16.
std::FILE* OpenFileForReading(const char16_t* path);
// fseek with a 64-bit offset: 0 on success.
int SeekFile(std::FILE* file, int64_t offset, int origin);
// ftell with a 64-bit result: -1 on failure.
int64_t TellFile(std::FILE* file);

}  // namespace zv::platform
