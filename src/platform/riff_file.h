// Read-only RIFF file access in the manner of the platform's multimedia
// file I/O: positioned reads and seeks in 64-bit offsets, descending into
// chunks and ascending out of them.
//
// Chunk layout: bytes 0-3 id, 4-7 size (little-endian, without the header
// and pad), data; an odd-sized chunk is followed by one pad byte. "RIFF" and
// "LIST" chunks start their data with a four-character form or list type.
//
// RF64, the form of files past 4 GiB: the file starts "RF64" in place of
// "RIFF", and its first chunk, "ds64", carries the 64-bit sizes of the chunks
// whose 32-bit size reads 0xFFFFFFFF:
//   0-7 size of the "RF64" chunk, 8-15 size of "data", 16-23 sample count,
//   24-27 entries of the table that follows, then per entry 0-3 chunk id,
//   4-11 its size.
// The file reads as a "RIFF" chunk with those sizes in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "multimedia_constants.h"

namespace zv::platform {

struct ChunkInfo {
    uint32_t id = 0;
    uint64_t size = 0;        // as the file declares it (from "ds64" in RF64 files)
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

    // Whether the file is of the RF64 form, and its "ds64" chunk read.
    bool IsRf64() const { return rf64_; }

private:
    bool ReadHeaderAt(int64_t offset, ChunkInfo* chunk);
    void ReadSizeTable();
    uint64_t LongSize(uint32_t id, uint64_t declared) const;

    int64_t ReadFileAt(int64_t offset, uint8_t* buffer, int64_t count);

    std::FILE* file_ = nullptr;  // unbuffered
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t bufferStart_ = 0;    // file offset of the buffer's first byte
    int64_t bufferLength_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;       // of the next byte read
    int64_t filePosition_ = 0;   // of the stream; -1 unknown
    bool rf64_ = false;
    // RF64: the 64-bit sizes by chunk id ("RIFF" and "data" first).
    std::vector<std::pair<uint32_t, uint64_t>> longSizes_;
};

}  // namespace zv::platform
