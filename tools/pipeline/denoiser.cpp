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
constexpr uint16_t kMostChannels = 2;

}  // namespace

PcmShape Denoiser::ShapeFor(const PcmShape& source) {
    const uint16_t channels = std::min(source.channels, kMostChannels);
    if (source.rate == 8000 && source.bits == 8) return PcmShape{channels, 8000, 8};
    return PcmShape{channels, 16000, 16};
}

Denoiser::Denoiser(const PcmShape& shape)
    : sampleBytes_(shape.bits / 8u),
      frameBytes_(kFrameSamples * sampleBytes_),
      silence_(shape.bits == 8 ? 128 : 0),
      pending_(size_t{frameBytes_} * kFramesPerCall * shape.channels),
      in_(size_t{frameBytes_} * kFramesPerCall),
      cleaned_(in_.size()),
      out_(pending_.capacity()) {
    for (uint16_t c = 0; c < shape.channels; ++c) {
        const int32_t channel = KtDenoiseOpenEx(shape.rate, shape.bits, 0);
        if (channel < 0) {
            for (const int32_t open : channels_) KtDenoiseClose(open);
            throw ToolError(ErrorKind::kDenoiseFailed, "", "no noise suppression channel for " + shape.Describe());
        }
        channels_.push_back(channel);
    }
}

Denoiser::~Denoiser() {
    for (const int32_t channel : channels_) KtDenoiseClose(channel);
}

void Denoiser::Push(const uint8_t* pcm, size_t length, const ByteSink& sink) {
    pending_.Push(pcm, length, [this, &sink] { Process(pending_.size(), sink); });
}

void Denoiser::Finish(const ByteSink& sink) {
    if (pending_.size() == 0) return;
    const size_t length = pending_.PadTo(size_t{frameBytes_} * channels_.size(), silence_);
    Process(length, sink);
}

// Cleans the whole frames pending, each channel through its own suppression
// channel, and delivers the first `deliver` bytes of them.
void Denoiser::Process(size_t deliver, const ByteSink& sink) {
    const size_t block = size_t{frameBytes_} * channels_.size();
    const size_t whole = pending_.size() / block * block;
    const size_t perChannel = whole / channels_.size();
    const size_t stride = sampleBytes_ * channels_.size();
    for (size_t c = 0; c < channels_.size(); ++c) {
        for (size_t i = 0, at = c * sampleBytes_; i < perChannel; i += sampleBytes_, at += stride) {
            std::copy_n(pending_.data() + at, sampleBytes_, in_.data() + i);
        }
        Clean(c, perChannel);
        for (size_t i = 0, at = c * sampleBytes_; i < perChannel; i += sampleBytes_, at += stride) {
            std::copy_n(cleaned_.data() + i, sampleBytes_, out_.data() + at);
        }
    }
    if (whole > 0) framed_ = true;
    sink(out_.data(), std::min(whole, deliver));
    pending_.Consume(whole);
}

// Cleans `bytes` of whole frames of in_ into cleaned_ through channel `index`.
void Denoiser::Clean(size_t index, size_t bytes) {
    size_t done = 0;
    while (bytes - done >= frameBytes_) {
        const size_t request = framed_ || done > 0 ? bytes - done : frameBytes_;
        const int32_t processed =
            KtDenoiseProcess(channels_[index], in_.data() + done, static_cast<uint32_t>(request), cleaned_.data() + done);
        if (processed <= 0) throw ToolError(ErrorKind::kDenoiseFailed, "", "the noise suppression channel refused its input");
        done += static_cast<size_t>(processed);
    }
}

}  // namespace zv::tool
