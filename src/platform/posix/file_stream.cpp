#include "platform/file_stream.h"

#include <fcntl.h>

#include <string>

#include "platform/unicode_path.h"

namespace zv::platform {

// The file system names files in UTF-8. Readers go through a recording from
// its start on: a longer read-ahead.
std::FILE* OpenFileForReading(const char16_t* path) {
    std::string name;
    if (!Utf16ToUtf8(path, &name)) return nullptr;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file != nullptr) posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

int SeekFile(std::FILE* file, int64_t offset, int origin) { return fseeko(file, static_cast<off_t>(offset), origin); }

int64_t TellFile(std::FILE* file) { return ftello(file); }

}  // namespace zv::platform
