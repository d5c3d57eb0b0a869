// Windows: the file is opened by its name in the ANSI code page, as the
// tool's command line gives it and as KtAudioOpenA takes it, and read at
// 64-bit positions, so recordings over 2 GiB are read whole.
#include "input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Why a file of this type is no input; null for the types read: regular files
// and character devices.
const char* Refusal(unsigned short mode) {
    if ((mode & _S_IFMT) == _S_IFREG || (mode & _S_IFMT) == _S_IFCHR) return nullptr;
    if ((mode & _S_IFMT) == _S_IFDIR) return "is a directory";
    if ((mode & _S_IFMT) == _S_IFIFO) return "is a pipe: the readers seek, so give its bytes as standard input ('-')";
    return "is not a file";
}

// Opens for reading and refuses what is no file to read. The C runtime
// opens no directory, so a name that fails is looked at once more.
std::FILE* OpenForReading(const std::string& path, const std::string& name) {
    struct _stat64 st{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        const int error = errno;
        const char* refusal = _stat64(path.c_str(), &st) == 0 ? Refusal(st.st_mode) : nullptr;
        if (refusal != nullptr) throw ToolError(ErrorKind::kNotFound, name, refusal);
        throw ToolError(ErrorKind::kNotFound, name, std::string("cannot open: ") + std::strerror(error));
    }
    const char* refusal = _fstat64(_fileno(file), &st) != 0 ? "cannot be examined" : Refusal(st.st_mode);
    if (refusal == nullptr) return file;
    std::fclose(file);
    throw ToolError(ErrorKind::kNotFound, name, refusal);
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& name)
    : file_(OpenForReading(path, name.empty() ? path : name)) {
    if (_fseeki64(file_, 0, SEEK_END) == 0) {
        const int64_t end = _ftelli64(file_);
        size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
}

InputFile::~InputFile() { std::fclose(file_); }

size_t InputFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) {
    if (offset >= size_ || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    if (_fseeki64(file_, static_cast<int64_t>(offset), SEEK_SET) != 0) return 0;
    return std::fread(bytes, 1, count, file_);
}

}  // namespace zv::tool
