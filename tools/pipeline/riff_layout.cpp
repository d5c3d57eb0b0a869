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

}  // namespace

std::optional<RiffLayout> RiffLayout::Read(InputFile& file) {
    uint8_t head[kFirstChunk];
    if (file.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
    RiffLayout layout;
    layout.rf64 = std::memcmp(head, "RF64", 4) == 0;
    if (!layout.rf64 && std::memcmp(head, "RIFF", 4) != 0) return std::nullopt;
    const uint64_t end = file.size();
    // Every step passes at least a chunk header, so the walk ends within the file.
    for (uint64_t at = kFirstChunk; at < end && end - at >= kChunkHeaderBytes;) {
        uint8_t chunk[kChunkHeaderBytes + kDs64DataSizeOffset + 8];
        const size_t got = file.ReadAt(at, chunk, sizeof chunk);
        if (got < kChunkHeaderBytes) break;
        const bool data = std::memcmp(chunk, "data", 4) == 0;
        uint64_t size = Le32(chunk + 4);
        if (data && layout.rf64 && size == kUnknownSize && layout.ds64DataSize) size = *layout.ds64DataSize;
        const RiffSpan body{at + kChunkHeaderBytes, size};
        if (std::memcmp(chunk, "ds64", 4) == 0 && at == kFirstChunk && got == sizeof chunk) {
            const uint8_t* field = chunk + kChunkHeaderBytes + kDs64DataSizeOffset;
            layout.ds64DataSize = uint64_t{Le32(field)} | uint64_t{Le32(field + 4)} << 32;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0 && !layout.fmt) {
            layout.fmt = body;
        } else if (data && !layout.data) {
            if (!layout.fmt) {
                layout.dataBeforeFmt = true;
            } else {
                layout.data = body;
                layout.heldBytes = std::min<uint64_t>(size, end - body.offset);
                break;
            }
        }
        if (end - body.offset < size) break;
        at = body.offset + size + (size & 1);
    }
    return layout;
}

bool RiffLayout::Truncated() const {
    return data && (rf64 || data->size != kUnknownSize) && heldBytes < data->size;
}

}  // namespace zv::tool
