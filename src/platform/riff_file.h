// Read-only RIFF file access in the manner of the platform's multimedia
// file I/O: positioned reads and seeks in 64-bit offsets, descending into
// chunks and ascending out of them.
//
// Chunk layout: bytes 0-3 id, 4-7 size (little-endian, without the header
// and pad), data; an odd-sized chunk is followed by one pad byte. "RIFF" and
// "LIST" chunks start their data with a four-character form or list type.
#pragma once

#include <cstdint>
#include <cstdio>

#include "multimedia_constants.h"

namespace zv::platform {

struct ChunkInfo {
    uint32_t id = 0;
    uint32_t size = 0;        // as the file declares it
    uint32_t type = 0;        // form or list type of "RIFF" and "LIST" chunks
    int64_t dataOffset = 0;   // file offset of the first data byte (of the type, for "RIFF" and "LIST")
    uint32_t flags = 0;
};

class RiffFile {
public:
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;
    ~RiffFile() { Close(); }

    // Opens a file by its UTF-16 name for buffered binary reading.
    bool Open(const char16_t* path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    int64_t Size() const { return size_; }

    // From the start of the file; the new position, or -1.
    int64_t Seek(int64_t offset);
    int64_t Tell() const { return position_; }
    // Bytes read (fewer at the end of the file), -1 on an error. Reads are
    // not limited to the chunk at hand.
    int64_t Read(void* buffer, int64_t count);

    // flags 0: the chunk at the current position; else searches from the
    // current position within the parent (the whole file without one). On
    // success the position is at the chunk's first data byte (after the type
    // for "RIFF" and "LIST").
    bool Descend(ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags);
    // Positions after the chunk and its pad byte.
    bool Ascend(const ChunkInfo& chunk);

    // The four-character code of a text, padded with blanks.
    static uint32_t FourCC(const char* text);

private:
    bool ReadHeaderAt(int64_t offset, ChunkInfo* chunk);

    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

}  // namespace zv::platform
