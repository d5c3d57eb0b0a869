// AAC-LC in an MP4 audio file (M4A), the container every player opens: the
// ADTS frames of the AAC codec object, their 7-byte headers dropped, as the
// samples of one audio track. The track's edit list leaves out the encoder's
// priming frame, so players start at the first input sample. The index
// goes at the end, so the output must be one that can seek (a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "output_file.h"

namespace zv::tool {

class M4aWriter {
public:
    // A writer into `out`; throws ToolError when this system writes no M4A
    // files (the muxer's library is missing) or the muxer refuses.
    static std::unique_ptr<M4aWriter> Open(OutputFile& out);
    virtual ~M4aWriter() = default;

    // ADTS frames in pieces of any length.
    virtual void Write(const uint8_t* bytes, size_t length) = 0;
    // Writes the track's index; the caller commits the output after it.
    virtual void Finish() = 0;
};

}  // namespace zv::tool
