// An output of the tool. A regular file (new, or one that a symbolic link
// names) is written under a temporary name beside it and renamed over it by
// Commit, so that a failure or an interrupt never leaves a truncated file;
// the file it replaces passes on its mode and, where the tool may set it,
// its owner. Whatever else exists under the name (a device, a FIFO, a
// terminal) is written through, as it comes. "-" is standard output, and a
// name of an open descriptor (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor, whatever it leads to
// (a pipe, a socket, a terminal, a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interrupt_cleanup.h"

namespace zv::tool {

class OutputFile {
public:
    // Throws ToolError naming the target when it cannot be opened or the
    // temporary file cannot be made.
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsStandardOutput() const { return standardOutput_; }
    // Whether written bytes can be overwritten (not a pipe, a socket or a terminal).
    bool Seekable() const { return seekable_; }
    const std::string& path() const { return target_; }
    void Write(const void* bytes, size_t length);
    // Overwrites bytes already written (seekable outputs only).
    void WriteAt(uint64_t offset, const void* bytes, size_t length);
    uint64_t written() const { return written_; }
    // Flushes and closes the output and renames the temporary file to its target.
    void Commit();

private:
    // Bytes gathered before one write to the output.
    static constexpr size_t kBufferBytes = 1 << 20;

    void OpenDescriptor(int fd);
    void Flush();
    // Writes all the bytes at the output's current place (one file per system).
    void WriteOut(const uint8_t* bytes, size_t length);
    [[noreturn]] void Fail(const std::string& what) const;

    std::string target_;
    bool standardOutput_;
    std::string final_;  // the file renamed over: the target, or where its links lead
    std::string temp_;   // empty when written through
    InterruptCleanup::Slot slot_ = InterruptCleanup::kUnarmed;
    int fd_ = -1;
    bool ownsFd_ = true;
    uint64_t base_ = 0;  // where the output starts in a file written through a descriptor
    bool seekable_ = false;
    bool committed_ = false;
    uint64_t written_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace zv::tool
