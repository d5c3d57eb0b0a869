// A fuzzer input as a file that the readers can open by name: an anonymous
// in-memory file under /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zv::fuzz {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("wav", 0)) {
        if (fd_ < 0) return;
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const std::string name = "/proc/self/fd/" + std::to_string(fd_);
        path_.assign(name.begin(), name.end());
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char16_t* path() const { return fd_ >= 0 ? path_.c_str() : nullptr; }

private:
    int fd_;
    std::u16string path_;
};

}  // namespace zv::fuzz
