// The chunks of a RIFF/WAVE (or RF64/WAVE) file that its reader looks at,
// walked by the tool itself: where the format record and the audio are, the
// size the "data" chunk declares and the bytes of it the file holds (the
// library's reader takes what the file holds and tells no more).
#pragma once

#include <cstdint>
#include <optional>

namespace zv::tool {

class InputFile;

struct RiffSpan {
    uint64_t offset = 0;  // of the body
    uint64_t size = 0;    // as declared (for RF64's "data", the size in "ds64")
};

struct RiffLayout {
    // None for a file that is not of form WAVE in a "RIFF" or "RF64" chunk.
    static std::optional<RiffLayout> Read(InputFile& file);

    bool rf64 = false;  // the 64-bit form: "RF64", its sizes in "ds64"
    std::optional<uint64_t> ds64DataSize;
    std::optional<RiffSpan> fmt;   // the first "fmt " chunk
    std::optional<RiffSpan> data;  // the first "data" chunk after it
    bool dataBeforeFmt = false;    // a "data" chunk stands before any "fmt "
    uint64_t heldBytes = 0;        // of "data", what the file holds

    // Whether the file ends inside the data it declares; a stream's size
    // (0xFFFFFFFF, written before its length was known) declares nothing.
    bool Truncated() const;
};

}  // namespace zv::tool
