#include "riff_layout.h"

#include <algorithm>
#include <cstring>

#include "input_file.h"

namespace zv::tool {

namespace {

// Layout walked:
//   0  "RIFF", u32 size of what follows, "WAVE"
//  12  chunks: 4-byte id, u32 size, the body, a pad byte when the size is odd
constexpr uint64_t kFirstChunk = 12;
constexpr size_t kChunkHeaderBytes = 8;
// The size of a stream whose length was not known when its header went out.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::optional<RiffLayout> RiffLayout::Read(InputFile& file) {
    uint8_t head[kFirstChunk];
    if (file.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // Every step passes at least a chunk header, so the walk ends within the file.
    for (uint64_t at = kFirstChunk; at < file.size() && file.size() - at >= kChunkHeaderBytes;) {
        uint8_t chunk[kChunkHeaderBytes];
        if (file.ReadAt(at, chunk, sizeof chunk) != sizeof chunk) return std::nullopt;
        const uint32_t size = Le32(chunk + 4);
        const uint64_t body = at + kChunkHeaderBytes;
        if (std::memcmp(chunk, "data", 4) == 0) {
            RiffLayout layout;
            layout.dataOffset = body;
            layout.declaredBytes = size;
            layout.heldBytes = std::min<uint64_t>(size, file.size() - body);
            return layout;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

bool RiffLayout::Truncated() const { return declaredBytes != kUnknownSize && heldBytes < declaredBytes; }

}  // namespace zv::tool
