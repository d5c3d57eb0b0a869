// The byte input of the MPEG audio decoding context.
#pragma once

#include <cstdint>

namespace zv::file {

class IFileAccess {
public:
    // Bytes read (fewer at the end of the input), -1 on error.
    virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
    // Bytes passed over, -1 on error.
    virtual int32_t Skip(int32_t count) = 0;
    // The end of the input was met.
    virtual bool IsEof() const = 0;
    virtual bool CanSeek() const = 0;
    // To an absolute position.
    virtual bool Seek(int64_t position) = 0;
    // Bytes from the input start.
    virtual int64_t GetPosition() const = 0;
    // Total bytes, -1 when unknown.
    virtual int64_t GetLength() = 0;

protected:
    ~IFileAccess() = default;
};

}  // namespace zv::file
