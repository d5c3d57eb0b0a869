/*
 * Runs PCM through one noise suppression channel and returns the cleaned bytes of each call in a
 * new vector. Process pushes and drains, Flush finishes, and Close destroys the channel. All three
 * take the same mutex, so threads sharing a stream are served one at a time, and Process or Flush
 * after Close throws an argument error.
 */
#include "denoise_stream.h"

#include "module_error.h"
#include "tool_error.h"

namespace zv::python {

namespace {

using Kind = ModuleError::Kind;

tool::ByteSink Into(std::vector<uint8_t>& out) {
    return [&out](const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); };
}

}  // namespace

DenoiseStream::DenoiseStream(uint32_t rate, uint16_t bits) : shape_{1, rate, bits} {
    // A shape is accepted only when ShapeFor gives it back unchanged, so nothing is converted
    // silently.
    if (tool::Denoiser::ShapeFor(shape_) != shape_) {
        throw ModuleError(Kind::Argument, "the noise suppression channels take 8000 Hz 8-bit or 16000 Hz 16-bit mono, not " +
                                              shape_.Describe());
    }
    try {
        denoiser_ = std::make_unique<tool::Denoiser>(shape_);
    } catch (const tool::ToolError& e) {
        throw ModuleError(Kind::Denoise, e.what());
    }
}

std::vector<uint8_t> DenoiseStream::Process(const uint8_t* pcm, size_t length) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    try {
        tool::Denoiser& channel = Channel();
        channel.Push(pcm, length, Into(out));
        channel.Drain(Into(out));
    } catch (const tool::ToolError& e) {
        throw ModuleError(Kind::Denoise, e.what());
    }
    return out;
}

std::vector<uint8_t> DenoiseStream::Flush() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    try {
        Channel().Finish(Into(out));
    } catch (const tool::ToolError& e) {
        throw ModuleError(Kind::Denoise, e.what());
    }
    return out;
}

void DenoiseStream::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Resetting an already empty pointer does nothing, so Close may be repeated.
    denoiser_.reset();
}

tool::Denoiser& DenoiseStream::Channel() {
    if (!denoiser_) throw ModuleError(Kind::Argument, "the denoiser is closed");
    return *denoiser_;
}

}  // namespace zv::python
