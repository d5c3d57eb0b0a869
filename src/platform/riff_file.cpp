#include "platform/riff_file.h"

#include <algorithm>

#include "platform/file_stream.h"

namespace zv::platform {

namespace {

constexpr int64_t kHeaderBytes = 8;
constexpr int64_t kTypeBytes = 4;
constexpr size_t kBufferBytes = 64 * 1024;

uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

const uint32_t kRiff = RiffFile::FourCC("RIFF");
const uint32_t kList = RiffFile::FourCC("LIST");

bool HasType(uint32_t id) { return id == kRiff || id == kList; }

int64_t ChunkEnd(const ChunkInfo& chunk) {
    const int64_t size = chunk.size;
    return chunk.dataOffset + size + (size & 1);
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
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    if (SeekFile(file_, 0, SEEK_END) != 0 || (size_ = TellFile(file_)) < 0 || SeekFile(file_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    position_ = 0;
    return true;
}

void RiffFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    position_ = 0;
}

int64_t RiffFile::Seek(int64_t offset) {
    if (file_ == nullptr || offset < 0 || SeekFile(file_, offset, SEEK_SET) != 0) return -1;
    position_ = offset;
    return position_;
}

int64_t RiffFile::Read(void* buffer, int64_t count) {
    if (file_ == nullptr || count < 0) return -1;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), file_);
    if (got < static_cast<size_t>(count) && std::ferror(file_)) {
        std::clearerr(file_);
        return -1;
    }
    position_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

bool RiffFile::ReadHeaderAt(int64_t offset, ChunkInfo* chunk) {
    uint8_t header[kHeaderBytes + kTypeBytes];
    if (Seek(offset) < 0 || Read(header, kHeaderBytes) != kHeaderBytes) return false;
    chunk->id = ReadLe32(header);
    chunk->size = ReadLe32(header + 4);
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
    const ChunkInfo wanted = *chunk;
    const uint32_t wantedId = (flags & MMIO_FINDRIFF) ? kRiff : (flags & MMIO_FINDLIST) ? kList : wanted.id;
    const bool typed = (flags & (MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;
    const int64_t end = parent != nullptr ? std::min(ChunkEnd(*parent), size_) : size_;
    ChunkInfo found;
    // Every step moves past a header of 8 bytes at least, so the search ends.
    for (int64_t offset = start; end - offset >= kHeaderBytes; offset = ChunkEnd(found)) {
        if (!ReadHeaderAt(offset, &found)) break;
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
