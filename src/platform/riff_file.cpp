#include "platform/riff_file.h"

#include <algorithm>
#include <cstring>

#include "platform/file_stream.h"

namespace zv::platform {

namespace {

constexpr int64_t kHeaderBytes = 8;
constexpr int64_t kTypeBytes = 4;
constexpr size_t kBufferBytes = 64 * 1024;
// "ds64": the three sizes before the table, the table's count, an entry.
constexpr int64_t kDs64FixedBytes = 28;
constexpr int64_t kDs64EntryBytes = 12;
// Entries of the "ds64" table kept, at most; writers store none or one.
constexpr uint32_t kMaxDs64Entries = 64;
// A 32-bit size that stands for the one in "ds64".
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t ReadLe64(const uint8_t* p) { return ReadLe32(p) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32); }

const uint32_t kRiff = RiffFile::FourCC("RIFF");
const uint32_t kRf64 = RiffFile::FourCC("RF64");
const uint32_t kList = RiffFile::FourCC("LIST");
const uint32_t kData = RiffFile::FourCC("data");
const uint32_t kDs64 = RiffFile::FourCC("ds64");

bool HasType(uint32_t id) { return id == kRiff || id == kList; }

// Past the end of any file for sizes beyond what an offset holds.
int64_t ChunkEnd(const ChunkInfo& chunk) {
    constexpr uint64_t kLargest = uint64_t{1} << 62;
    const uint64_t size = std::min(chunk.size, kLargest);
    return chunk.dataOffset + static_cast<int64_t>(size + (size & 1));
}

}  // namespace

uint32_t RiffFile::FourCC(const char* text) {
    uint8_t code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text[i] != 0; ++i) code[i] = static_cast<uint8_t>(text[i]);
    return ReadLe32(code);
}

bool RiffFile::Open(const char16_t* path) {
    Close();
    file_ = OpenFileForReading(path);
    if (file_ == nullptr) return false;
    // The file's bytes pass through this reader's own buffer, or none: seeks
    // are then free, as the chunk walks make many.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!buffer_) buffer_.reset(new uint8_t[kBufferBytes]);
    if (SeekFile(file_, 0, SEEK_END) != 0 || (size_ = TellFile(file_)) < 0 || SeekFile(file_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    position_ = filePosition_ = 0;
    ReadSizeTable();
    Seek(0);
    return true;
}

void RiffFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    position_ = filePosition_ = 0;
    bufferStart_ = bufferLength_ = 0;
    rf64_ = false;
    longSizes_.clear();
}

// An RF64 file's "ds64" chunk, which must come first in the form.
void RiffFile::ReadSizeTable() {
    uint8_t head[kHeaderBytes + kTypeBytes + kHeaderBytes + kDs64FixedBytes];
    if (Read(head, sizeof head) != static_cast<int64_t>(sizeof head)) return;
    const uint8_t* ds64 = head + kHeaderBytes + kTypeBytes;
    if (ReadLe32(head) != kRf64 || ReadLe32(ds64) != kDs64 || ReadLe32(ds64 + 4) < kDs64FixedBytes) return;
    const uint8_t* fields = ds64 + kHeaderBytes;
    longSizes_.emplace_back(kRiff, ReadLe64(fields));
    longSizes_.emplace_back(kData, ReadLe64(fields + 8));
    const uint32_t declared = ReadLe32(fields + 24);
    const uint32_t room = static_cast<uint32_t>((ReadLe32(ds64 + 4) - kDs64FixedBytes) / kDs64EntryBytes);
    for (uint32_t i = 0; i < std::min({declared, room, kMaxDs64Entries}); ++i) {
        uint8_t entry[kDs64EntryBytes];
        if (Read(entry, kDs64EntryBytes) != kDs64EntryBytes) break;
        longSizes_.emplace_back(ReadLe32(entry), ReadLe64(entry + 4));
    }
    rf64_ = true;
}

uint64_t RiffFile::LongSize(uint32_t id, uint64_t declared) const {
    if (!rf64_ || declared != kSizeInDs64) return declared;
    for (const auto& [entryId, size] : longSizes_) {
        if (entryId == id) return size;
    }
    return declared;
}

int64_t RiffFile::Seek(int64_t offset) {
    if (file_ == nullptr || offset < 0) return -1;
    position_ = offset;
    return position_;
}

// From the buffer while the position is in it; a read of a buffer's size or
// more goes straight into the caller's memory, a shorter one refills the
// buffer from the position.
int64_t RiffFile::Read(void* buffer, int64_t count) {
    if (file_ == nullptr || count < 0) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t buffered = bufferStart_ + bufferLength_ - position_;
        if (position_ >= bufferStart_ && buffered > 0) {
            const int64_t n = std::min(count - done, buffered);
            std::memcpy(out + done, buffer_.get() + (position_ - bufferStart_), static_cast<size_t>(n));
            done += n;
            position_ += n;
            continue;
        }
        const bool straight = count - done >= static_cast<int64_t>(kBufferBytes);
        const int64_t got = straight ? ReadFileAt(position_, out + done, count - done)
                                     : ReadFileAt(position_, buffer_.get(), kBufferBytes);
        if (got < 0) return -1;
        if (got == 0) break;
        if (straight) {
            done += got;
            position_ += got;
        } else {
            bufferStart_ = position_;
            bufferLength_ = got;
        }
    }
    return done;
}

int64_t RiffFile::ReadFileAt(int64_t offset, uint8_t* buffer, int64_t count) {
    if (filePosition_ != offset && SeekFile(file_, offset, SEEK_SET) != 0) return -1;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
    if (got < static_cast<size_t>(count) && std::ferror(file_)) {
        std::clearerr(file_);
        filePosition_ = -1;  // unknown: the next read seeks
        return -1;
    }
    filePosition_ = offset + static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

bool RiffFile::ReadHeaderAt(int64_t offset, ChunkInfo* chunk) {
    uint8_t header[kHeaderBytes + kTypeBytes];
    if (Seek(offset) < 0 || Read(header, kHeaderBytes) != kHeaderBytes) return false;
    chunk->id = ReadLe32(header);
    // The RF64 form reads as the "RIFF" chunk it stands for.
    if (offset == 0 && rf64_ && chunk->id == kRf64) chunk->id = kRiff;
    chunk->size = LongSize(chunk->id, ReadLe32(header + 4));
    chunk->dataOffset = offset + kHeaderBytes;
    chunk->type = 0;
    chunk->flags = 0;
    if (!HasType(chunk->id)) return true;
    if (Read(header + kHeaderBytes, kTypeBytes) != kTypeBytes) return false;
    chunk->type = ReadLe32(header + kHeaderBytes);
    return true;
}

bool RiffFile::Descend(ChunkInfo* chunk, const ChunkInfo* parent, uint32_t flags) {
    if (file_ == nullptr) return false;
    const int64_t start = position_;
    if (flags == 0) {
        if (ReadHeaderAt(start, chunk)) return true;
        Seek(start);
        return false;
    }
    // The search works on copies, so *chunk keeps the caller's request unless a match is found.
    // With flags 0 a failed read may already have changed it.
    const ChunkInfo wanted = *chunk;
    const uint32_t wantedId = (flags & MMIO_FINDRIFF) ? kRiff : (flags & MMIO_FINDLIST) ? kList : wanted.id;
    const bool typed = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    // A declared size can run past the real end of the file, so the smaller of the two bounds the
    // search.
    const int64_t end = parent != nullptr ? std::min(ChunkEnd(*parent), size_) : size_;
    ChunkInfo found;
    // Every step moves past a header of 8 bytes at least, so the search ends.
    for (int64_t offset = start; end - offset >= kHeaderBytes; offset = ChunkEnd(found)) {
        if (!ReadHeaderAt(offset, &found)) break;
        // Only chunks at the level of the start position are compared, since the loop jumps over
        // the contents of those that do not match.
        if (found.id == wantedId && (!typed || wanted.type == 0 || found.type == wanted.type)) {
            *chunk = found;
            return true;
        }
    }
    Seek(start);
    return false;
}

bool RiffFile::Ascend(const ChunkInfo& chunk) { return Seek(ChunkEnd(chunk)) >= 0; }

}  // namespace zv::platform
