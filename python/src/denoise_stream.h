// A noise suppression channel fed PCM in any lengths from Python: cleaned
// audio comes out as soon as each whole frame is gathered, the rest on
// Flush; Close gives the channel back at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "denoiser.h"
#include "pcm_shape.h"

namespace zv::python {

class DenoiseStream {
public:
    // 8000 Hz 8-bit or 16000 Hz 16-bit mono; throws ModuleError (Argument
    // for another shape, Denoise when all channels are taken).
    DenoiseStream(uint32_t rate, uint16_t bits);

    const tool::PcmShape& shape() const { return shape_; }
    std::vector<uint8_t> Process(const uint8_t* pcm, size_t length);
    // What is held back, its last frame padded with silence and cut to length.
    std::vector<uint8_t> Flush();
    void Close();

private:
    // The open channel, under the lock; throws when closed.
    tool::Denoiser& Channel();

    tool::PcmShape shape_;
    std::unique_ptr<tool::Denoiser> denoiser_;
    std::mutex mutex_;
};

}  // namespace zv::python
