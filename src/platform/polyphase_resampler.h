// Band-limited rate conversion of interleaved 16-bit frames by a polyphase
// Kaiser-windowed sinc filter, time-aligned: output frame k is the signal at
// the instant k / outRate after the first input frame, the signal being 0
// before it. Flush ends the signal: it hands out every frame before the
// instant of the end of the input and starts afresh.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::platform {

class PolyphaseResampler {
public:
    PolyphaseResampler(uint32_t channels, uint32_t inRate, uint32_t outRate);

    // Takes `frames` input frames; appends the output frames they complete.
    void Process(const int16_t* in, uint32_t frames, std::vector<int16_t>& out);
    // Appends the rest of the output up to the end of the input, then resets.
    void Flush(std::vector<int16_t>& out);
    void Reset();

private:
    void Append(const int16_t* in, uint32_t frames);
    void Produce(std::vector<int16_t>& out, uint64_t limit);
    const float* Taps(float* scratch) const;

    uint32_t channels_;
    float (*dot_)(const float* x, const float* h, uint32_t n);  // the widest vectors the processor has
    uint32_t up_;    // L: output frames per `down_` input frames
    uint32_t down_;  // M
    uint32_t half_;  // H: taps on each side of the output instant, in input frames
    uint32_t taps_;  // 2H rounded up to whole vectors
    uint32_t phases_;  // table phases: L when exact, else an interpolated grid
    bool exact_;
    std::vector<float> table_;  // phases_ (+1 when interpolated) rows of taps_

    std::vector<std::vector<float>> history_;  // per channel, from input frame base_
    int64_t base_ = 0;       // input index of history_[c][0]
    uint64_t framesIn_ = 0;  // input frames taken since the start
    uint64_t framesOut_ = 0;
    int64_t center_ = 0;     // n = floor(k * M / L) of the next output k
    uint32_t phase_ = 0;     // (k * M) mod L
};

}  // namespace zv::platform
