// An output file written under a temporary name beside its target and
// renamed over the target by Commit, so that a failure never leaves a
// truncated file; "-" is standard output, written as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::tool {

class OutputFile {
public:
    // Throws ToolError naming the target when the temporary file cannot be made.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsStandardOutput() const { return standardOutput_; }
    const std::string& path() const { return target_; }
    void Write(const void* bytes, size_t length);
    // Overwrites bytes already written (file outputs only).
    void WriteAt(uint64_t offset, const void* bytes, size_t length);
    uint64_t written() const { return written_; }
    // Flushes, closes and renames the file to its target.
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(const std::string& what) const;

    std::string target_;
    bool standardOutput_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace zv::tool
