#include "core/faad_decoder.h"

#include <neaacdec.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zv::core {

CFaadDecoder::CFaadDecoder()
    : handle_(NeAACDecOpen()),
      frame_(new (std::nothrow) uint8_t[kMaxFrameBytes + kPadding]()),
      pcm_(new (std::nothrow) int16_t[kMaxFrameSamples]) {}

CFaadDecoder::~CFaadDecoder() {
    if (handle_ != nullptr) NeAACDecClose(handle_);
}

bool CFaadDecoder::Configure(uint8_t objectType, uint32_t defaultSampleRate) {
    object_type_ = objectType;
    default_sample_rate_ = defaultSampleRate;
    if (handle_ == nullptr) return false;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle_);
    if (config == nullptr) return false;
    config->defObjectType = objectType;
    config->defSampleRate = defaultSampleRate;
    config->outputFormat = FAAD_FMT_16BIT;
    config->downMatrix = 0;
    config->useOldADTSFormat = 0;
    config->dontUpSampleImplicitSBR = 1;
    return NeAACDecSetConfiguration(handle_, config) != 0;
}

int32_t CFaadDecoder::Init(uint8_t* buffer, uint32_t size) {
    unsigned long sampleRate = 0;
    unsigned char channels = 0;
    if (handle_ == nullptr) return -1;
    const long skipped = NeAACDecInit(handle_, buffer, size, &sampleRate, &channels);
    if (skipped >= 0) return static_cast<int32_t>(skipped);
    // A refused start leaves state in the instance that a later successful
    // start would leak: begin again with a fresh, equally configured one.
    NeAACDecClose(handle_);
    handle_ = NeAACDecOpen();
    if (handle_ != nullptr && !Configure(object_type_, default_sample_rate_)) {
        NeAACDecClose(handle_);
        handle_ = nullptr;
    }
    return -1;
}

FaadFrame CFaadDecoder::Decode(uint8_t* buffer, uint32_t size) {
    FaadFrame frame;
    if (handle_ == nullptr) {
        frame.error = 1;
        return frame;
    }
    // The samples go to a buffer of ours with room for any frame, which the
    // library checks on every call. Its own buffer is sized at the first
    // frame, and a stream in which SBR turns up later, at the same channel
    // count, doubles the samples written into it.
    NeAACDecFrameInfo info{};
    void* out = pcm_.get();
    void* samples = NeAACDecDecode2(handle_, &info, buffer, size, &out, kMaxFrameSamples * sizeof(int16_t));
    frame.pcm = static_cast<const int16_t*>(samples);
    frame.bytesConsumed = static_cast<uint32_t>(info.bytesconsumed);
    frame.samples = samples == nullptr ? 0 : static_cast<uint32_t>(info.samples);
    frame.channels = info.channels;
    frame.sampleRate = static_cast<uint32_t>(info.samplerate);
    frame.error = info.error;
    return frame;
}

int32_t CFaadDecoder::InitFrame(const uint8_t* frame, uint32_t length) {
    return Init(Stage(frame, length), std::min(length, kMaxFrameBytes));
}

FaadFrame CFaadDecoder::DecodeFrame(const uint8_t* frame, uint32_t length) {
    return Decode(Stage(frame, length), std::min(length, kMaxFrameBytes));
}

uint8_t* CFaadDecoder::Stage(const uint8_t* frame, uint32_t length) {
    const uint32_t n = std::min(length, kMaxFrameBytes);
    std::memcpy(frame_.get(), frame, n);
    std::memset(frame_.get() + n, 0, kPadding);
    return frame_.get();
}

}  // namespace zv::core
