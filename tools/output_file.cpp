/*
 * Gathers output in a buffer and sends it to a descriptor, either a temporary file or standard
 * output. Write fills the buffer, Flush empties it, and Commit must come last, since the
 * destructor deletes a file that was not committed. Errors go through Fail, which reads errno.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Bytes gathered before one write to the file.
constexpr size_t kBufferBytes = 1 << 20;

// "dir/.name.XXXXXX" beside "dir/name".
std::string TempTemplate(const std::string& target) {
    // The slash stays with the directory: "out/a.png" gives "out/.a.png.XXXXXX". Sharing the
    // directory keeps the later rename within one file system.
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

mode_t CreationMode() {
    // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path), standardOutput_(path == "-") {
    buffer_.reserve(kBufferBytes);
    if (standardOutput_) {
        fd_ = STDOUT_FILENO;
        return;
    }
    std::string name = TempTemplate(path);
    fd_ = mkstemp(name.data());
    if (fd_ < 0) Fail("cannot create");
    temp_ = name;
    // mkstemp makes the file readable by its owner only.
    fchmod(fd_, CreationMode());
}

OutputFile::~OutputFile() {
    if (committed_ || IsStandardOutput()) return;
    close(fd_);
    unlink(temp_.c_str());
}

void OutputFile::Write(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    written_ += length;
    // Earlier bytes must go out first, as a block of kBufferBytes or more bypasses the buffer.
    if (buffer_.size() + length > kBufferBytes) Flush();
    if (length >= kBufferBytes) {
        for (size_t done = 0; done < length;) {
            const ssize_t n = write(fd_, p + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("cannot write");
            done += static_cast<size_t>(n);
        }
        return;
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void OutputFile::WriteAt(uint64_t offset, const void* bytes, size_t length) {
    // Empties the buffer so that the bytes to overwrite are in the file; pwrite leaves the file
    // position alone, so later writes still append.
    Flush();
    if (pwrite(fd_, bytes, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) Fail("cannot write");
}

void OutputFile::Flush() {
    for (size_t done = 0; done < buffer_.size();) {
        const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write");
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::Commit() {
    Flush();
    if (IsStandardOutput()) return;
    if (close(fd_) != 0) {
        // Keeps the destructor from closing the old number again; it still unlinks the temporary
        // file.
        fd_ = -1;
        Fail("cannot write");
    }
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        unlink(temp_.c_str());
        committed_ = true;
        Fail("cannot write");
    }
    committed_ = true;
}

void OutputFile::Fail(const std::string& what) const {
    throw ToolError((IsStandardOutput() ? std::string("standard output") : target_) + ": " + what + ": " + std::strerror(errno));
}

}  // namespace zv::tool
