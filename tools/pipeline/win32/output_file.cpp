// Windows: the temporary file beside the target is moved over it with
// MoveFileEx (replacing an existing file); an existing file passes on its
// read-only attribute. Names are in the ANSI code page, as the tool's
// command line gives them.
#include "output_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "interrupt_cleanup.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// Bytes gathered before one write to the file.
constexpr size_t kBufferBytes = 1 << 20;
// Names whose bytes go out without a container.
constexpr const char* kRawSuffixes[] = {".raw", ".pcm"};
// The largest piece the C runtime writes in one call.
constexpr size_t kMaxWrite = 1u << 30;

// "dir\.name.XXXXXX" beside "dir\name" (either separator).
std::string TempTemplate(const std::string& target) {
    const size_t slash = target.find_last_of("/\\:");
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + name + ".XXXXXX";
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, suffix) == 0;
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

}  // namespace

OutputFile::OutputFile(const std::string& path) : target_(path), standardOutput_(path == "-"), final_(path) {
    buffer_.reserve(kBufferBytes);
    if (standardOutput_) {
        fd_ = _fileno(stdout);
        _setmode(fd_, _O_BINARY);
        return;
    }
    const DWORD attributes = GetFileAttributesA(final_.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
        Fail("cannot create");
    }
    // Devices ("NUL", "CON") are written through.
    const HANDLE probe = CreateFileA(final_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
    const bool device = probe != INVALID_HANDLE_VALUE && GetFileType(probe) != FILE_TYPE_DISK;
    if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
    if (device) {
        fd_ = _open(final_.c_str(), _O_WRONLY | _O_BINARY);
        if (fd_ < 0) Fail("cannot open");
        return;
    }
    temp_ = TempTemplate(final_);
    fd_ = InterruptCleanup::MakeTemporary(temp_);
    if (fd_ < 0) Fail("cannot create");
    seekable_ = true;
}

OutputFile::~OutputFile() {
    if (committed_ || IsStandardOutput()) return;
    if (fd_ >= 0) _close(fd_);
    if (temp_.empty()) return;
    _unlink(temp_.c_str());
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
            const size_t piece = length - done < kMaxWrite ? length - done : kMaxWrite;
            const int n = _write(fd_, p + done, static_cast<unsigned>(piece));
            if (n <= 0) Fail("cannot write");
            done += static_cast<size_t>(n);
        }
        return;
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void OutputFile::WriteAt(uint64_t offset, const void* bytes, size_t length) {
    Flush();
    const int64_t end = _lseeki64(fd_, 0, SEEK_END);
    if (end < 0 || _lseeki64(fd_, static_cast<int64_t>(offset), SEEK_SET) < 0 ||
        _write(fd_, bytes, static_cast<unsigned>(length)) != static_cast<int>(length) ||
        _lseeki64(fd_, end, SEEK_SET) < 0) {
        Fail("cannot write");
    }
}

void OutputFile::Flush() {
    for (size_t done = 0; done < buffer_.size();) {
        const int n = _write(fd_, buffer_.data() + done, static_cast<unsigned>(buffer_.size() - done));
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
    if (!temp_.empty()) InterruptCleanup::Disarm();
}

void OutputFile::Fail(const std::string& what) const {
    throw ToolError((IsStandardOutput() ? std::string("standard output") : target_) + ": " + what + ": " +
                    std::strerror(errno));
}

}  // namespace zv::tool
