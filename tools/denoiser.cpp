#include "denoiser.h"

#include <algorithm>

#include "tool_error.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

namespace {

// 320 samples a frame: 40 ms at 8000 Hz, 20 ms at 16000 Hz. The channel
// takes its frame size from the first call, which is exactly one frame.
constexpr uint32_t kFrameSamples = 320;
// Frames handed to one call after the first.
constexpr uint32_t kFramesPerCall = 256;

}  // namespace

PcmShape Denoiser::ShapeFor(const PcmShape& source) {
    if (source.rate == 8000 && source.bits == 8) return PcmShape{1, 8000, 8};
    return PcmShape{1, 16000, 16};
}

Denoiser::Denoiser(const PcmShape& shape)
    : frameBytes_(kFrameSamples * shape.bits / 8),
      silence_(shape.bits == 8 ? 128 : 0),
      pending_(size_t{frameBytes_} * kFramesPerCall),
      out_(pending_.capacity()) {
    channel_ = KtDenoiseOpenEx(shape.rate, shape.bits, 0);
    if (channel_ < 0) throw ToolError("no noise suppression channel for " + shape.Describe());
}

Denoiser::~Denoiser() { KtDenoiseClose(channel_); }

void Denoiser::Push(const uint8_t* pcm, size_t length, const ByteSink& sink) {
    pending_.Push(pcm, length, [this, &sink] { Process(pending_.size(), sink); });
}

void Denoiser::Finish(const ByteSink& sink) {
    if (pending_.size() == 0) return;
    const size_t length = pending_.PadTo(frameBytes_, silence_);
    Process(length, sink);
}

// Cleans the whole frames pending and delivers the first `deliver` bytes of them.
void Denoiser::Process(size_t deliver, const ByteSink& sink) {
    size_t done = 0;
    while (pending_.size() - done >= frameBytes_) {
        const size_t request = framed_ ? pending_.size() - done : frameBytes_;
        const int32_t processed =
            KtDenoiseProcess(channel_, pending_.data() + done, static_cast<uint32_t>(request), out_.data() + done);
        if (processed <= 0) throw ToolError("the noise suppression channel refused its input");
        framed_ = true;
        done += static_cast<size_t>(processed);
    }
    sink(out_.data(), std::min(done, deliver));
    pending_.Consume(done);
}

}  // namespace zv::tool
