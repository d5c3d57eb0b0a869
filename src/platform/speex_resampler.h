// Band-limited sample rate conversion of interleaved 16-bit frames, over the
// speexdsp resampler.
#pragma once

#include <cstdint>

struct SpeexResamplerState_;

namespace zv::platform {

class SpeexResampler {
public:
    SpeexResampler(uint32_t channels, uint32_t inRate, uint32_t outRate, int quality);
    ~SpeexResampler();
    SpeexResampler(const SpeexResampler&) = delete;
    SpeexResampler& operator=(const SpeexResampler&) = delete;

    // False when the library refused the rates or had no memory.
    bool valid() const { return state_ != nullptr; }

    // Filters up to *inFrames frames into at most *outFrames frames; both
    // become the counts consumed and produced.
    void Process(const int16_t* in, uint32_t* inFrames, int16_t* out, uint32_t* outFrames);

    // Empties the filter memory and drops the filter's delay again, so that
    // the next output frame is the one at the instant of the next input frame.
    void Reset();

    // Input frames the filter holds back before its output catches up.
    uint32_t InputLatency() const;

private:
    SpeexResamplerState_* state_ = nullptr;
};

}  // namespace zv::platform
