// A file read by position, for the tool's own look at a stream's headers and
// for the coded files it decodes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zv::tool {

class InputFile {
public:
    // Throws ToolError naming the file (`name`, else the path) when it cannot
    // be opened or is no file to read: a directory, FIFO, socket or block
    // device (a FIFO is opened without waiting for a writer).
    explicit InputFile(const std::string& path, const std::string& name = "");
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    uint64_t size() const { return size_; }
    // Up to `count` bytes from `offset` on; fewer at the end of the file.
    size_t ReadAt(uint64_t offset, uint8_t* bytes, size_t count);

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

}  // namespace zv::tool
