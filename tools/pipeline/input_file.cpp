#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Why a file of this type is no input; null for the types read: regular files
// and character devices.
const char* Refusal(mode_t mode) {
    if (S_ISREG(mode) || S_ISCHR(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO: the readers seek, so give a pipe as standard input ('-')";
    if (S_ISSOCK(mode)) return "is a socket: give its bytes as standard input ('-')";
    if (S_ISBLK(mode)) return "is a block device: copy the recording to a file first";
    return "is not a file";
}

// Opens without blocking (a FIFO with no writer would block), refuses what
// is no file to read, then reads as usual; `st` is the file's status.
std::FILE* OpenForReading(const std::string& path, const std::string& name, struct stat& st) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ToolError(ErrorKind::kNotFound, name, std::string("cannot open: ") + std::strerror(errno));
    const char* refusal = fstat(fd, &st) != 0 ? "cannot be examined" : Refusal(st.st_mode);
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* file = refusal == nullptr && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0
                          ? fdopen(fd, "rb") : nullptr;
    if (file != nullptr) return file;
    const int error = errno;
    close(fd);
    if (refusal != nullptr) throw ToolError(ErrorKind::kNotFound, name, refusal);
    throw ToolError(ErrorKind::kNotFound, name, std::string("cannot open: ") + std::strerror(error));
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& name) {
    struct stat st{};
    file_ = OpenForReading(path, name.empty() ? path : name, st);
    if (S_ISREG(st.st_mode)) {
        size_ = static_cast<uint64_t>(st.st_size);
    } else if (std::fseek(file_, 0, SEEK_END) == 0) {  // a character device tells it by seeking, if at all
        const long end = std::ftell(file_);
        size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
}

InputFile::~InputFile() { std::fclose(file_); }

size_t InputFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) {
    if (offset >= size_ || offset > static_cast<uint64_t>(LONG_MAX)) return 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(bytes, 1, count, file_);
}

}  // namespace zv::tool
