#include "platform/file_stream.h"

#include <string>

namespace zv::platform {

// The C runtime opens UTF-16 names itself; wchar_t is the same 16-bit unit,
// copied over unit by unit.
std::FILE* OpenFileForReading(const char16_t* path) {
    std::wstring name;
    for (const char16_t* p = path; *p != 0; ++p) name.push_back(static_cast<wchar_t>(*p));
    return _wfopen(name.c_str(), L"rb");
}

int SeekFile(std::FILE* file, int64_t offset, int origin) { return _fseeki64(file, offset, origin); }

int64_t TellFile(std::FILE* file) { return _ftelli64(file); }

}  // namespace zv::platform
