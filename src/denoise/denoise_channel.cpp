/*
 * Runs a mono PCM stream through the speexdsp preprocessor in frames of a fixed size. The first
 * call with enough samples sets that size and creates the preprocessor; later calls reuse both,
 * because the preprocessor carries its state from frame to frame and so must see the stream in
 * order. Only whole frames are handled and no remainder is stored, so the caller has to present
 * the unprocessed tail again.
 */
#include "denoise/denoise_channel.h"

#include <speex/speex_preprocess.h>

#include <cstring>

#include "core/pcm8.h"

namespace zv::denoise {

namespace {

// Shortest first call, in samples, that fixes the frame size.
constexpr uint32_t kMinFrameSize = 200;

}  // namespace

DenoiseChannel::DenoiseChannel(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra)
    : samplesPerSec_(samplesPerSec), bitsPerSample_(bitsPerSample), extra_(extra) {}

DenoiseChannel::~DenoiseChannel() {
    // Still null when no call was long enough or the rate and width are unusable.
    if (preprocessor_ != nullptr) speex_preprocess_state_destroy(preprocessor_);
}

uint32_t DenoiseChannel::SampleBytes() const {
    if (samplesPerSec_ == 8000 && bitsPerSample_ == 8) return 1;
    if (samplesPerSec_ == 16000 && bitsPerSample_ == 16) return 2;
    return 0;
}

// The first call's length fixes the frame size: its samples, halved while
// they do not fit the 400-sample buffer (320 -> 320, 640 -> 320, 500 -> 250).
bool DenoiseChannel::Initialise(uint32_t bytes) {
    uint32_t frameSize = bitsPerSample_ == 16 ? bytes / 2 : bytes;
    if (frameSize < kMinFrameSize) return false;
    while (frameSize >= kFrameCapacity) frameSize /= 2;
    // Lies in 200..399: 399 samples stay as they are, while 400 are halved to 200.
    frameSize_ = frameSize;
    // A channel of any other shape never runs a frame, so it gets no
    // preprocessor (which some rates, such as 0, would break).
    if (SampleBytes() != 0) {
        preprocessor_ = speex_preprocess_state_init(static_cast<int>(frameSize_), static_cast<int>(samplesPerSec_));
        // The ctl call reads each setting through an untyped pointer, so the switches must stay
        // 32-bit integers and the level and decay floats.
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DENOISE, &denoise_);
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DEREVERB, &dereverb_);
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &dereverbLevel_);
        speex_preprocess_ctl(preprocessor_, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &dereverbDecay_);
    }
    initialised_ = true;
    return true;
}

uint32_t DenoiseChannel::Process(const uint8_t* src, uint32_t bytes, uint8_t* dst) {
    // A size query with a null src also gets here, so it can fix the frame size before any audio
    // arrives.
    if (!initialised_ && !Initialise(bytes)) return 0;
    const uint32_t sampleBytes = SampleBytes();
    if (sampleBytes == 0) return 0;
    const uint32_t frameBytes = frameSize_ * sampleBytes;
    // With 250-sample frames of 8-bit audio, 600 bytes make 2 frames and the call returns 500.
    const uint32_t frames = bytes / frameBytes;
    if (src != nullptr) {
        if (sampleBytes == 1) {
            Process8(src, frames, dst);
        } else {
            Process16(src, frames, dst);
        }
    }
    return frames * frameBytes;
}

void DenoiseChannel::Process8(const uint8_t* src, uint32_t frames, uint8_t* dst) {
    for (uint32_t f = 0; f < frames; ++f) {
        // The whole frame is read into frame_ before any of it is written, which lets dst be the
        // same buffer as src.
        for (uint32_t i = 0; i < frameSize_; ++i) frame_[i] = core::SampleFromPcm8(src[i]);
        speex_preprocess_run(preprocessor_, frame_.data());
        for (uint32_t i = 0; i < frameSize_; ++i) dst[i] = core::Pcm8FromSample(frame_[i]);
        src += frameSize_;
        dst += frameSize_;
    }
}

void DenoiseChannel::Process16(const uint8_t* src, uint32_t frames, uint8_t* dst) {
    const size_t frameBytes = frameSize_ * sizeof(int16_t);
    for (uint32_t f = 0; f < frames; ++f) {
        // Copying bytes spares src and dst any 16-bit alignment requirement.
        std::memcpy(frame_.data(), src, frameBytes);
        speex_preprocess_run(preprocessor_, frame_.data());
        std::memcpy(dst, frame_.data(), frameBytes);
        src += frameBytes;
        dst += frameBytes;
    }
}

}  // namespace zv::denoise
