// The library's noise suppression channels, one for each channel of the
// audio, fed interleaved PCM in any lengths: 8000 Hz 8-bit or 16000 Hz
// 16-bit, mono or stereo. Each channel is cleaned on its own, so the two
// parties of a stereo call recording stay apart.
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
    // The shape to clean a source at: 8000 Hz 8-bit stays so, all else is
    // cleaned at 16000 Hz 16-bit; mono stays mono, more channels become two.
    static PcmShape ShapeFor(const PcmShape& source);

    // Throws ToolError when the shape is not one of these or too few channels are free.
    explicit Denoiser(const PcmShape& shape);
    ~Denoiser();
    Denoiser(const Denoiser&) = delete;
    Denoiser& operator=(const Denoiser&) = delete;

    void Push(const uint8_t* pcm, size_t length, const ByteSink& sink);
    // Cleans the whole frames gathered so far now, rather than when the
    // buffer fills: for a caller that wants its audio back at once.
    void Drain(const ByteSink& sink) { Process(pending_.size(), sink); }
    // Cleans the last part frame padded with silence and delivers only its own length.
    void Finish(const ByteSink& sink);

private:
    void Process(size_t length, const ByteSink& sink);
    void Clean(size_t index, size_t bytes);

    std::vector<int32_t> channels_;
    bool framed_ = false;  // the first call of each channel has fixed its frame size
    uint32_t sampleBytes_;
    uint32_t frameBytes_;  // of one channel
    uint8_t silence_;
    PendingBytes pending_;
    std::vector<uint8_t> in_, cleaned_;  // one channel's samples
    std::vector<uint8_t> out_;
};

}  // namespace zv::tool
