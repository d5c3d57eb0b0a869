// The PCM of a bare coded file (BareFile) through its codec object, in the
// shape asked: decoded at the stream's own shape, then converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bare_file.h"
#include "byte_sink.h"
#include "input_file.h"
#include "pcm_shape.h"
#include "shape_converter.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

class BareDecoder {
public:
    // Throws ToolError when the codec does not open for the stream.
    BareDecoder(const std::string& path, const BareFile& bare, const PcmShape& output);
    ~BareDecoder();
    BareDecoder(const BareDecoder&) = delete;
    BareDecoder& operator=(const BareDecoder&) = delete;

    // Up to `size` bytes of PCM; 0 at the end.
    size_t Read(uint8_t* buffer, size_t size);

private:
    // Decodes the next piece of the file into ready_; false at the end.
    bool Refill();
    void Decoded(const uint8_t* pcm, size_t length);

    std::string path_;
    InputFile file_;
    AudioCodecType type_;
    IOrnAudio* codec_ = nullptr;
    uint32_t blockBytes_ = 1;  // the codec's coding block
    uint64_t position_;        // next byte of the file to read
    uint64_t end_;
    std::vector<uint8_t> input_;  // coded bytes read, not yet decoded
    std::vector<uint8_t> output_;
    std::unique_ptr<ShapeConverter> converter_;
    std::vector<uint8_t> ready_;  // PCM in the output shape, from readyAt_ on
    size_t readyAt_ = 0;
    ByteSink readySink_;  // appends to ready_
    bool finished_ = false;
};

}  // namespace zv::tool
