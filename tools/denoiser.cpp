#include "denoiser.h"

#include <algorithm>
#include <cstring>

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
    : frameBytes_(kFrameSamples * shape.bits / 8), silence_(shape.bits == 8 ? 128 : 0) {
    channel_ = KtDenoiseOpenEx(shape.rate, shape.bits, 0);
    if (channel_ < 0) throw ToolError("no noise suppression channel for " + shape.Describe());
    pending_.resize(size_t{frameBytes_} * kFramesPerCall);
    out_.resize(pending_.size());
}

Denoiser::~Denoiser() { KtDenoiseClose(channel_); }

void Denoiser::Push(const uint8_t* pcm, size_t length, const ByteSink& sink) {
    while (length > 0) {
        const size_t n = std::min(length, pending_.size() - pendingBytes_);
        std::memcpy(pending_.data() + pendingBytes_, pcm, n);
        pendingBytes_ += n;
        pcm += n;
        length -= n;
        if (pendingBytes_ == pending_.size()) Process(pendingBytes_, sink);
    }
}

void Denoiser::Finish(const ByteSink& sink) {
    if (pendingBytes_ == 0) return;
    const size_t length = pendingBytes_;
    const size_t padded = (length + frameBytes_ - 1) / frameBytes_ * frameBytes_;
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(length),
              pending_.begin() + static_cast<std::ptrdiff_t>(padded), silence_);
    pendingBytes_ = padded;
    Process(length, sink);
}

// Cleans the whole frames pending and delivers the first `deliver` bytes of them.
void Denoiser::Process(size_t deliver, const ByteSink& sink) {
    size_t done = 0;
    while (pendingBytes_ - done >= frameBytes_) {
        const size_t request = framed_ ? pendingBytes_ - done : frameBytes_;
        const int32_t processed =
            KtDenoiseProcess(channel_, pending_.data() + done, static_cast<uint32_t>(request), out_.data() + done);
        if (processed <= 0) throw ToolError("the noise suppression channel refused its input");
        framed_ = true;
        done += static_cast<size_t>(processed);
    }
    sink(out_.data(), std::min(done, deliver));
    std::memmove(pending_.data(), pending_.data() + done, pendingBytes_ - done);
    pendingBytes_ -= done;
}

}  // namespace zv::tool
