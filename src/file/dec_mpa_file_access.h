// IFileAccess on the input callbacks, with a rewind buffer: while a mark is
// active every byte read is kept, so that releasing the mark with rewinding
// reads them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/file_access.h"
#include "file/mpa_callbacks.h"

namespace zv::file {

class CDecMPAFileAccess final : public IFileAccess {
public:
    CDecMPAFileAccess(const MpaCallbacks& callbacks, void* user);
    CDecMPAFileAccess(const CDecMPAFileAccess&) = delete;
    CDecMPAFileAccess& operator=(const CDecMPAFileAccess&) = delete;

    int32_t Read(uint8_t* buffer, int32_t count) override;
    int32_t Skip(int32_t count) override;
    bool IsEof() const override { return eof_; }
    bool CanSeek() const override { return callbacks_.seek != nullptr; }
    bool Seek(int64_t position) override;
    int64_t GetPosition() const override { return position_; }
    int64_t GetLength() override;

    // Starts keeping bytes; returns the mark to release.
    size_t Mark();
    // With rewind, the bytes read since the mark are read again.
    void ReleaseMark(size_t mark, bool rewind);
    // 0, MPA_ERR_READ or MPA_ERR_SEEK.
    int32_t GetError() const { return error_; }
    void ClearError() { error_ = 0; }

private:
    // Takes up to count bytes from the rewind buffer; copies them when buffer is set.
    int32_t TakeRewound(uint8_t* buffer, int32_t count);
    // The read callback, bounded to what was asked; end and mark kept up.
    int32_t ReadInput(uint8_t* buffer, int32_t count);
    void Keep(const uint8_t* bytes, size_t count);

    MpaCallbacks callbacks_;
    void* user_;
    int64_t position_ = 0;
    bool eof_ = false;
    std::vector<uint8_t> rewind_;  // its size is the capacity
    size_t fill_ = 0;
    size_t readOffset_ = 0;
    int markDepth_ = 0;
    std::vector<uint8_t> scratch_;
    int32_t error_ = 0;
};

}  // namespace zv::file
