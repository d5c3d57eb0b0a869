// Whole buffers through the library's codec objects: 16-bit PCM to a coded
// stream with the codecs the tool encodes with, and coded streams (those,
// and AMR-NB / AMR-WB frames) back to 16-bit PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec_catalog.h"
#include "format_record.h"
#include "pcm_shape.h"
#include "wav_metadata.h"

namespace zv::python {

class BufferCodec {
public:
    // Throws ModuleError(Argument) for a name no codec has, or a shape the codec does not take.
    BufferCodec(const std::string& name, uint32_t rate, uint16_t channels);

    // The coded stream of `pcm` (whole frames of 16-bit samples); the last
    // block is padded with silence. `bitRate` 0: the default (AAC only).
    std::vector<uint8_t> Encode(const uint8_t* pcm, size_t length, uint32_t bitRate) const;
    // `pcm` coded into a WAV file as the tool's encode writes it, with the
    // metadata in its "LIST" chunk, under a temporary name renamed at the
    // end; throws ModuleError(Write) naming the file.
    void WriteWav(const std::string& path, const uint8_t* pcm, size_t length, uint32_t bitRate,
                  const tool::WavMetadata& metadata) const;
    // The 16-bit PCM of a coded stream; a part block at its end is dropped.
    std::vector<uint8_t> Decode(const uint8_t* data, size_t length) const;

    const tool::PcmShape& shape() const { return shape_; }
    // "pcm, ima, ..., amr-nb, amr-wb"
    static std::string Names();

private:
    tool::FormatRecord CodedFormat(uint32_t bitRate) const;
    // Codes `pcm` into `sink` in the format `coded`; throws ToolError.
    void Code(const uint8_t* pcm, size_t length, const tool::FormatRecord& coded, const tool::ByteSink& sink) const;
    // Throws ModuleError(Argument) for a bit rate the codec does not take.
    void CheckEncoding(uint32_t bitRate) const;

    std::string name_;
    tool::CodecSpec spec_;
    tool::PcmShape shape_;
};

}  // namespace zv::python
