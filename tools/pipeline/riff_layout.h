// Where a RIFF/WAVE file keeps its audio: the "data" chunk, the size it
// declares and the bytes of it the file holds, read by the tool itself (the
// library's reader takes what the file holds and tells no more).
#pragma once

#include <cstdint>
#include <optional>

namespace zv::tool {

class InputFile;

struct RiffLayout {
    // None for a file that is not RIFF/WAVE (or RF64/WAVE) or has no "data" chunk.
    static std::optional<RiffLayout> Read(InputFile& file);

    bool rf64 = false;  // the 64-bit form: "RF64", its sizes in "ds64"
    uint64_t dataOffset = 0;
    uint64_t declaredBytes = 0;
    uint64_t heldBytes = 0;

    // Whether the file ends inside the data it declares; a stream's size
    // (0xFFFFFFFF, written before its length was known) declares nothing.
    bool Truncated() const;
};

}  // namespace zv::tool
