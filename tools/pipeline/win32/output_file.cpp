// Windows: a regular file is written under a temporary name beside it and
// moved over it by Commit with MoveFileEx (replacing an existing file, whose
// read-only attribute passes on). A device ("NUL", "CON") is written
// through; "-" is standard output, in binary mode, rewritable where it is a
// disk file. Names of descriptors (/dev/stdout) do not exist here. Names are
// in the ANSI code page, as the tool's command line gives them.
#include "output_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

namespace zv::tool {

namespace {

// The largest piece the C runtime writes in one call.
constexpr size_t kMaxWrite = 1u << 30;

// "dir\.name.XXXXXX" beside "dir\name" (either separator).
std::string TempTemplate(const std::string& target) {
    const size_t slash = target.find_last_of("/\\:");
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

// errno for the last system error of the file calls here.
void SetErrnoFromSystem() {
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED: errno = EACCES; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO; break;
    }
}

// Whether the name leads to something other than a file on a disk.
bool NamesDevice(const std::string& path) {
    const HANDLE probe = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
    return device;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path), standardOutput_(path == "-"), final_(path) {
    buffer_.reserve(kBufferBytes);
    if (standardOutput_) {
        OpenDescriptor(_fileno(stdout));
        return;
    }
    const DWORD attributes = GetFileAttributesA(final_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        Fail("cannot create");
    }
    if (NamesDevice(final_)) {
        fd_ = _open(final_.c_str(), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) Fail("cannot open");
        return;
    }
    temp_ = TempTemplate(final_);
    fd_ = InterruptCleanup::MakeTemporary(temp_, slot_);
    if (fd_ < 0) Fail("cannot create");
    seekable_ = true;
}

// Standard output, made binary; rewritable from where the output starts
// when it is a disk file.
void OutputFile::OpenDescriptor(int fd) {
    ownsFd_ = false;
    fd_ = fd;
    if (fd_ < 0 || _setmode(fd_, _O_BINARY) < 0) Fail("cannot open");
    const int64_t at = _lseeki64(fd_, 0, SEEK_CUR);
    seekable_ = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd_))) == FILE_TYPE_DISK && at >= 0;
    if (seekable_) base_ = static_cast<uint64_t>(at);
}

OutputFile::~OutputFile() {
    if (committed_) return;
    if (fd_ >= 0 && ownsFd_) _close(fd_);
    if (temp_.empty()) return;
    _unlink(temp_.c_str());
    InterruptCleanup::Disarm(slot_);
}

void OutputFile::WriteOut(const uint8_t* bytes, size_t length) {
    for (size_t done = 0; done < length;) {
        const size_t piece = length - done < kMaxWrite ? length - done : kMaxWrite;
        const int n = _write(fd_, bytes + done, static_cast<unsigned>(piece));
        if (n <= 0) Fail("cannot write");
        done += static_cast<size_t>(n);
    }
}

// Seeks to the place, writes and seeks back to the end (the C runtime has no
// positioned write).
void OutputFile::WriteAt(uint64_t offset, const void* bytes, size_t length) {
    Flush();
    const int64_t end = _lseeki64(fd_, 0, SEEK_END);
    if (end < 0 || _lseeki64(fd_, static_cast<int64_t>(base_ + offset), SEEK_SET) < 0) Fail("cannot write");
    WriteOut(static_cast<const uint8_t*>(bytes), length);
    if (_lseeki64(fd_, end, SEEK_SET) < 0) Fail("cannot write");
}

void OutputFile::Commit() {
    Flush();
    if (!ownsFd_) {
        committed_ = true;
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) Fail("cannot write");
    if (!temp_.empty()) {
        // A read-only file that is replaced leaves its attribute to the new one.
        const DWORD old = GetFileAttributesA(final_.c_str());
        const bool readOnly = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly) SetFileAttributesA(final_.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
        if (MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
            SetErrnoFromSystem();
            if (readOnly) SetFileAttributesA(final_.c_str(), old);
            Fail("cannot write");
        }
        if (readOnly) SetFileAttributesA(final_.c_str(), old);
    }
    committed_ = true;
    if (!temp_.empty()) InterruptCleanup::Disarm(slot_);
}

}  // namespace zv::tool
