// What OutputFile does alike on every system: small writes are gathered in
// one buffer and go out together; a large one goes out as it is. Opening,
// writing out and committing are the system's (output_file.cpp,
// win32/output_file.cpp).
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "tool_error.h"

namespace zv::tool {

void OutputFile::Write(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    written_ += length;
    if (buffer_.size() + length > kBufferBytes) Flush();
    if (length >= kBufferBytes) {
        WriteOut(p, length);
        return;
    }
    buffer_.insert(buffer_.end(), p, p + length);
}

void OutputFile::Flush() {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::Fail(const std::string& what) const {
    throw ToolError(ErrorKind::kWriteFailed, IsStandardOutput() ? std::string("standard output") : target_,
                    what + ": " + std::strerror(errno));
}

}  // namespace zv::tool
