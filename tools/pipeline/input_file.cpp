#include "input_file.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "tool_error.h"

namespace zv::tool {

InputFile::InputFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ == nullptr) throw ToolError(path + ": cannot open: " + std::strerror(errno));
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long end = std::ftell(file_);
        size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
}

InputFile::~InputFile() { std::fclose(file_); }

size_t InputFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) {
    if (offset >= size_ || offset > static_cast<uint64_t>(LONG_MAX)) return 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(bytes, 1, count, file_);
}

}  // namespace zv::tool
