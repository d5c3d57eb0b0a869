/*
 * Recognises standard input among the operands, copies it to a descriptor, and tells whether two
 * names lead to one file. Files are compared by device and inode number together, so links and
 * different spellings of a path match. A name that cannot be examined counts as no match, not as
 * an error. Only the copying throws.
 */
#include "standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr size_t kCopyBytes = 1 << 16;

}  // namespace

// "-", or a name of standard input when that is a pipe or a socket (/dev/stdin).
bool NamesStandardInputStream(const std::string& operand) {
    if (operand == "-") return true;
    struct stat named{}, input{};
    if (stat(operand.c_str(), &named) != 0 || fstat(STDIN_FILENO, &input) != 0) return false;
    // Standard input redirected from a regular file is no stream, so its name is left to be opened
    // like any other file.
    const bool stream = S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode);
    return stream && named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

std::string SpoolFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

void CopyStandardInput(int fd, const std::string& name) {
    std::vector<char> buffer(kCopyBytes);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(ErrorKind::kNotFound, name, std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) return;
        // A write may take only part of the buffer, so it goes on from where the last one stopped.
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

bool SameFile(const std::string& path, const std::string& target) {
    struct stat input{}, output{};
    // Standard output has no path to look up, so its descriptor is examined instead.
    const bool found = target == "-" ? fstat(STDOUT_FILENO, &output) == 0 : stat(target.c_str(), &output) == 0;
    return stat(path.c_str(), &input) == 0 && found && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

}  // namespace zv::tool
