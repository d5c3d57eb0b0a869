#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>


namespace zv::tool {

namespace {

// Symbolic links followed before the name counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;
// Names of an open descriptor, followed by its number (none for the standard ones).
struct DescriptorName {
    const char* prefix;
    int fd;  // -1: the number follows the prefix
};
constexpr std::array<DescriptorName, 5> kDescriptorNames = {{
    {"/dev/stdout", STDOUT_FILENO},
    {"/dev/stderr", STDERR_FILENO},
    {"/dev/fd/", -1},
    {"/proc/self/fd/", -1},
    {"/proc/thread-self/fd/", -1},
}};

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

// The descriptor a name stands for; -1 for any other name.
int NamedDescriptor(const std::string& path) {
    for (const DescriptorName& name : kDescriptorNames) {
        if (name.fd >= 0) {
            if (path == name.prefix) return name.fd;
            continue;
        }
        const size_t n = std::strlen(name.prefix);
        if (path.compare(0, n, name.prefix) != 0 || path.size() == n || path.size() - n > 9) continue;
        if (path.find_first_not_of("0123456789", n) != std::string::npos) continue;
        return std::stoi(path.substr(n));
    }
    return -1;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path), standardOutput_(path == "-") {
    buffer_.reserve(kBufferBytes);
    const int named = standardOutput_ ? STDOUT_FILENO : NamedDescriptor(path);
    if (named >= 0) {
        OpenDescriptor(named);
        return;
    }
    struct stat existing{};
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) Fail("cannot open");
        seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
        return;
    }
    if (!FollowLinks(path, final_)) Fail("cannot create");
    const bool exists = stat(final_.c_str(), &existing) == 0;
    temp_ = TempTemplate(final_);
    fd_ = InterruptCleanup::MakeTemporary(temp_, slot_);
    if (fd_ < 0) Fail("cannot create");
    seekable_ = true;
    if (exists && S_ISREG(existing.st_mode)) {
        KeepOwnerAndMode(fd_, existing);
    } else {
        fchmod(fd_, CreationMode());
    }
}

// Standard output is written as it is; another descriptor through a copy.
// A regular file open for writing at a place of its own is rewritable from
// where the output starts; one open for appending is not.
void OutputFile::OpenDescriptor(int fd) {
    ownsFd_ = !standardOutput_;
    fd_ = standardOutput_ ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) Fail("cannot open");
    const int flags = fcntl(fd_, F_GETFL);
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    seekable_ = S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0 && at >= 0;
    if (seekable_) base_ = static_cast<uint64_t>(at);
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0 && ownsFd_) close(fd_);
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    InterruptCleanup::Disarm(slot_);
}

void OutputFile::WriteOut(const uint8_t* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = write(fd_, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot write");
        done += static_cast<size_t>(n);
    }
}

void OutputFile::WriteAt(uint64_t offset, const void* bytes, size_t length) {
    Flush();
    if (pwrite(fd_, bytes, length, static_cast<off_t>(base_ + offset)) != static_cast<ssize_t>(length)) Fail("cannot write");
}

void OutputFile::Commit() {
    Flush();
    if (!ownsFd_) {
        committed_ = true;
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("cannot write");
    if (!temp_.empty() && rename(temp_.c_str(), final_.c_str()) != 0) Fail("cannot write");
    committed_ = true;
    if (!temp_.empty()) InterruptCleanup::Disarm(slot_);
}

}  // namespace zv::tool
