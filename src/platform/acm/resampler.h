// Band-limited rate conversion of interleaved 16-bit frames over libsoxr,
// time-aligned: output frame k is the signal at the instant k / outRate after
// the first input frame. Pieces of any size give the output of the whole.
// Flush ends the signal (it is 0 after its last frame): it hands out exactly
// ceil(N * outRate / inRate) frames in all for N input frames, and starts afresh.
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace zv::platform {

class Resampler {
public:
    Resampler(uint32_t channels, uint32_t inRate, uint32_t outRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // False when the library refused the pair of rates.
    bool Valid() const { return soxr_ != nullptr; }
    // Takes `frames` input frames; appends the output frames they complete.
    void Process(const int16_t* in, uint32_t frames, std::vector<int16_t>& out);
    // Appends the rest of the output up to the end of the input, then resets.
    void Flush(std::vector<int16_t>& out);
    // The most output frames that `frames` more input frames can bring out,
    // the flush included: what the filter holds back comes out in bursts.
    uint64_t FramesDue(uint64_t frames) const;
    void Reset();

private:
    void Run(const int16_t* in, uint64_t frames, std::vector<int16_t>& out);

    uint32_t channels_, inRate_, outRate_;
    soxr* soxr_;
    uint64_t framesIn_ = 0;  // input frames since the start of the signal
    uint64_t framesOut_ = 0;
};

}  // namespace zv::platform
