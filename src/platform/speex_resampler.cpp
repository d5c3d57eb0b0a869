/*
 * Wraps one speexdsp resampler state, created in the constructor and released in the destructor.
 * Process, Reset and InputLatency hand state_ straight to the library, so valid() has to be
 * checked first.
 */
#include "platform/speex_resampler.h"

#include <speex/speex_resampler.h>

namespace zv::platform {

SpeexResampler::SpeexResampler(uint32_t channels, uint32_t inRate, uint32_t outRate, int quality) {
    int error = RESAMPLER_ERR_SUCCESS;
    state_ = speex_resampler_init(channels, inRate, outRate, quality, &error);
    if (state_ != nullptr && error != RESAMPLER_ERR_SUCCESS) {
        speex_resampler_destroy(state_);
        state_ = nullptr;
    }
    if (state_ != nullptr) speex_resampler_skip_zeros(state_);
}

SpeexResampler::~SpeexResampler() {
    if (state_ != nullptr) speex_resampler_destroy(state_);
}

void SpeexResampler::Process(const int16_t* in, uint32_t* inFrames, int16_t* out, uint32_t* outFrames) {
    speex_resampler_process_interleaved_int(state_, in, inFrames, out, outFrames);
}

void SpeexResampler::Reset() {
    speex_resampler_reset_mem(state_);
    // Has to follow the memory reset, which also sets the read position back to the filter's
    // leading zeros.
    speex_resampler_skip_zeros(state_);
}

uint32_t SpeexResampler::InputLatency() const {
    return static_cast<uint32_t>(speex_resampler_get_input_latency(state_));
}

}  // namespace zv::platform
