// A RIFF/WAVE file of one "fmt " record, the recording's private records
// and one "data" chunk, written as the audio streams in; Finish fills in
// the chunk sizes where the output can be rewritten, and leaves the
// "unknown length" sizes of a stream (0xFFFFFFFF) elsewhere. Without a
// container only the data bytes are written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format_record.h"
#include "output_file.h"
#include "wav_metadata.h"

namespace zv::tool {

class WavWriter {
public:
    WavWriter(OutputFile& out, const FormatRecord& format, bool container, const WavMetadata& metadata = {});

    void Write(const uint8_t* bytes, size_t length) { out_.Write(bytes, length); }
    // Pads the data to an even length and writes the sizes; throws ToolError
    // when the data outgrew what a RIFF size field holds.
    void Finish();

private:
    OutputFile& out_;
    bool container_;
    uint64_t dataOffset_ = 0;
};

}  // namespace zv::tool
