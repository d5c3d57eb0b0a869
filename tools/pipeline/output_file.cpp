#include "output_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "interrupt_cleanup.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// Bytes gathered before one write to the file.
constexpr size_t kBufferBytes = 1 << 20;
// Symbolic links followed before the name counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// Names whose bytes go out without a container.
constexpr const char* kRawSuffixes[] = {".raw", ".pcm"};

// "dir/.name.XXXXXX" beside "dir/name".
std::string TempTemplate(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

// Where the chain of symbolic links starting at `path` ends, existing or
// not; false with errno set on a loop or an unreadable link.
bool FollowLinks(std::string path, std::string& end) {
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            end = path;
            return true;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        path = target[0] == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    errno = ELOOP;
    return false;
}

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Whether the new file now has the replaced file's owner and group: root
// may give any, an owner the groups they are in.
bool GiveOwner(int fd, const struct stat& replaced) {
    const uid_t user = geteuid();
    return (user == 0 || user == replaced.st_uid) && fchown(fd, replaced.st_uid, replaced.st_gid) == 0;
}

// The replaced file's mode; its group permissions only where the new file
// is in the same group, since they were meant for that group.
void KeepOwnerAndMode(int fd, const struct stat& replaced) {
    struct stat made{};
    const bool sameGroup = GiveOwner(fd, replaced) || (fstat(fd, &made) == 0 && made.st_gid == replaced.st_gid);
    fchmod(fd, replaced.st_mode & (sameGroup ? 07777 : 07707));
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path), standardOutput_(path == "-") {
    buffer_.reserve(kBufferBytes);
    if (standardOutput_) {
        fd_ = STDOUT_FILENO;
        return;
    }
    if (!FollowLinks(path, final_)) Fail("cannot create");
    struct stat existing{};
    const bool exists = stat(final_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        fd_ = open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) Fail("cannot open");
        seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    temp_ = TempTemplate(final_);
    fd_ = InterruptCleanup::MakeTemporary(temp_);
    if (fd_ < 0) Fail("cannot create");
    seekable_ = true;
    if (exists && S_ISREG(existing.st_mode)) {
        KeepOwnerAndMode(fd_, existing);
    } else {
        fchmod(fd_, CreationMode());
    }
}

OutputFile::~OutputFile() {
    if (committed_ || IsStandardOutput()) return;
    if (fd_ >= 0) close(fd_);
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    InterruptCleanup::Disarm();
}

bool OutputFile::NamedRaw() const {
    if (IsStandardOutput()) return true;
    for (const char* suffix : kRawSuffixes) {
        if (EndsWith(target_, suffix)) return true;
    }
    return false;
}

void OutputFile::Write(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    written_ += length;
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
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("cannot write");
    if (!temp_.empty() && rename(temp_.c_str(), final_.c_str()) != 0) Fail("cannot write");
    committed_ = true;
    if (!temp_.empty()) InterruptCleanup::Disarm();
}

void OutputFile::Fail(const std::string& what) const {
    throw ToolError((IsStandardOutput() ? std::string("standard output") : target_) + ": " + what + ": " + std::strerror(errno));
}

}  // namespace zv::tool
