#include "command_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr const char* kStandardInputName = "standard input";
constexpr const char* kSpoolName = "/zidovave-stdin.XXXXXX";
constexpr size_t kCopyBytes = 1 << 16;

// Whether the name leads to standard input when that is a pipe or a socket,
// which cannot be read by position.
bool IsStandardInputStream(const std::string& operand) {
    if (operand == "-") return true;
    struct stat named{}, input{};
    if (stat(operand.c_str(), &named) != 0 || fstat(STDIN_FILENO, &input) != 0) return false;
    const bool stream = S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode);
    return stream && named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

std::string SpoolTemplate() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + kSpoolName;
}

// Copies all of standard input to the file.
void CopyStandardInput(int fd, const std::string& name) {
    std::vector<char> buffer(kCopyBytes);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(ErrorKind::kNotFound, name, std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                throw ToolError(ErrorKind::kWriteFailed, name,
                                "cannot copy to a temporary file: " + std::string(std::strerror(errno)));
            }
            done += w;
        }
    }
}

}  // namespace

CommandInput::CommandInput(const std::string& operand)
    : path_(operand), name_(operand == "-" ? kStandardInputName : operand) {
    if (!IsStandardInputStream(operand)) return;
    path_ = SpoolTemplate();
    const int fd = InterruptCleanup::MakeTemporary(path_, slot_);
    if (fd < 0) {
        throw ToolError(ErrorKind::kWriteFailed, name_, "cannot make a temporary file in " +
                        path_.substr(0, path_.rfind('/')) + ": " + std::strerror(errno));
    }
    spooled_ = true;
    try {
        CopyStandardInput(fd, name_);
    } catch (...) {
        close(fd);
        Discard();
        throw;
    }
    if (close(fd) != 0) {
        const int error = errno;
        Discard();
        throw ToolError(ErrorKind::kWriteFailed, name_, "cannot copy to a temporary file: " + std::string(std::strerror(error)));
    }
}

CommandInput::~CommandInput() { Discard(); }

void CommandInput::Discard() {
    if (!spooled_) return;
    unlink(path_.c_str());
    InterruptCleanup::Disarm(slot_);
    spooled_ = false;
}

void CommandInput::RefuseAsOutput(const std::string& target) const {
    if (spooled_) return;
    struct stat input{}, output{};
    const bool found = target == "-" ? fstat(STDOUT_FILENO, &output) == 0 : stat(target.c_str(), &output) == 0;
    if (stat(path_.c_str(), &input) != 0 || !found) return;
    if (input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
        throw UsageError("is the input " + name_ + " itself: write the output to another file", target);
    }
}

}  // namespace zv::tool
