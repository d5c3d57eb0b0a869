// One of the library's noise suppression channels, fed mono PCM in any
// lengths: 8000 Hz 8-bit or 16000 Hz 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_sink.h"
#include "pcm_shape.h"
#include "pending_bytes.h"

namespace zv::tool {

class Denoiser {
public:
    // The channel shape for a source: 8000 Hz 8-bit stays so, all else is cleaned at 16000 Hz 16-bit.
    static PcmShape ShapeFor(const PcmShape& source);

    // Throws ToolError when the shape is not one of the two or no channel is free.
    explicit Denoiser(const PcmShape& shape);
    ~Denoiser();
    Denoiser(const Denoiser&) = delete;
    Denoiser& operator=(const Denoiser&) = delete;

    void Push(const uint8_t* pcm, size_t length, const ByteSink& sink);
    // Cleans the last part frame padded with silence and delivers only its own length.
    void Finish(const ByteSink& sink);

private:
    void Process(size_t length, const ByteSink& sink);

    int32_t channel_ = -1;
    bool framed_ = false;  // the first call has fixed the frame size
    uint32_t frameBytes_;
    uint8_t silence_;
    PendingBytes pending_;
    std::vector<uint8_t> out_;
};

}  // namespace zv::tool
