#include "riff_layout.h"

#include <algorithm>
#include <cstring>

#include "input_file.h"

namespace zv::tool {

namespace {

// Layout walked:
//   0  "RIFF" (or "RF64"), u32 size of what follows, "WAVE"
//  12  chunks: 4-byte id, u32 size, the body, a pad byte when the size is odd
// In RF64 the first chunk is "ds64", whose body holds at 8-15 the 64-bit
// size of "data"; the 32-bit size of "data" then reads 0xFFFFFFFF.
constexpr uint64_t kFirstChunk = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr uint32_t kDs64DataSizeOffset = 8;
// The size of a stream whose length was not known when its header went out
// (and of an RF64 chunk whose size stands in "ds64").
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The 64-bit size of "data" that the "ds64" chunk at `at` holds.
std::optional<uint64_t> Ds64DataSize(InputFile& file, uint64_t at) {
    uint8_t chunk[kChunkHeaderBytes + kDs64DataSizeOffset + 8];
    if (file.ReadAt(at, chunk, sizeof chunk) != sizeof chunk || std::memcmp(chunk, "ds64", 4) != 0) {
        return std::nullopt;
    }
    const uint8_t* size = chunk + kChunkHeaderBytes + kDs64DataSizeOffset;
    return uint64_t{Le32(size)} | uint64_t{Le32(size + 4)} << 32;
}

}  // namespace

std::optional<RiffLayout> RiffLayout::Read(InputFile& file) {
    uint8_t head[kFirstChunk];
    if (file.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return std::nullopt;
    const std::optional<uint64_t> ds64 = rf64 ? Ds64DataSize(file, kFirstChunk) : std::nullopt;
    if (rf64 && !ds64) return std::nullopt;
    // Every step passes at least a chunk header, so the walk ends within the file.
    for (uint64_t at = kFirstChunk; at < file.size() && file.size() - at >= kChunkHeaderBytes;) {
        uint8_t chunk[kChunkHeaderBytes];
        if (file.ReadAt(at, chunk, sizeof chunk) != sizeof chunk) return std::nullopt;
        const bool data = std::memcmp(chunk, "data", 4) == 0;
        const uint64_t size = data && rf64 && Le32(chunk + 4) == kUnknownSize ? *ds64 : Le32(chunk + 4);
        const uint64_t body = at + kChunkHeaderBytes;
        if (data) {
            RiffLayout layout;
            layout.rf64 = rf64;
            layout.dataOffset = body;
            layout.declaredBytes = size;
            layout.heldBytes = std::min<uint64_t>(size, file.size() - body);
            return layout;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

bool RiffLayout::Truncated() const { return (rf64 || declaredBytes != kUnknownSize) && heldBytes < declaredBytes; }

}  // namespace zv::tool
