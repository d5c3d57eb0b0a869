#include "platform/acm/resampler.h"

#include <soxr.h>

#include <algorithm>

namespace zv::platform {

namespace {

// Filter: flat to 0.92 of the lower Nyquist frequency, stop band from 1.0
// of it, 16-bit precision (over 100 dB of rejection), linear phase. No
// pass-band roll-off: the library's default one (-0.008 dB at 0.9) alone
// would cost 30 dB of SNR there at ratios of no small fraction. The
// smallest transform blocks keep the look-ahead short.
constexpr double kPrecisionBits = 16;
constexpr double kPassbandEnd = 0.92;
constexpr double kStopbandBegin = 1.0;
constexpr unsigned kLog2DftSize = 8;
// Output frames asked for beyond those the input makes, for what the
// library releases from its blocks.
constexpr uint64_t kSpareFrames = 1024;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

soxr_t Create(uint32_t channels, uint32_t inRate, uint32_t outRate) {
    // 16-bit samples in and out, rounded without dither, so output is deterministic.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags = SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_LINEAR_PHASE, SOXR_ROLLOFF_NONE);
    quality.precision = kPrecisionBits;
    quality.passband_end = kPassbandEnd;
    quality.stopband_begin = kStopbandBegin;
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no threads
    runtime.log2_min_dft_size = kLog2DftSize;
    runtime.log2_large_dft_size = kLog2DftSize;
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(inRate, outRate, channels, &error, &io, &quality, &runtime);
    if (error != nullptr && s != nullptr) {
        soxr_delete(s);
        return nullptr;
    }
    return s;
}

}  // namespace

Resampler::Resampler(uint32_t channels, uint32_t inRate, uint32_t outRate)
    : channels_(channels), inRate_(inRate), outRate_(outRate), soxr_(Create(channels, inRate, outRate)) {}

Resampler::~Resampler() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::Reset() {
    soxr_clear(soxr_);
    framesIn_ = 0;
    framesOut_ = 0;
}

void Resampler::Process(const int16_t* in, uint32_t frames, std::vector<int16_t>& out) {
    framesIn_ += frames;
    Run(in, frames, out);
}

uint64_t Resampler::FramesDue(uint64_t frames) const {
    const uint64_t due = CeilDiv((framesIn_ + frames) * outRate_, inRate_);
    return due > framesOut_ ? due - framesOut_ : 0;
}

void Resampler::Flush(std::vector<int16_t>& out) {
    const uint64_t total = CeilDiv(framesIn_ * outRate_, inRate_);
    // The library ends on the nearest frame; zeros after the signal's end
    // carry it past the frame the end rounds up to, and the excess is cut.
    const uint64_t padding = CeilDiv(inRate_, outRate_) + 2;
    const std::vector<int16_t> zeros(padding * channels_, 0);
    const size_t before = out.size();
    const uint64_t outBefore = framesOut_;
    Run(zeros.data(), padding, out);
    Run(nullptr, 0, out);
    const uint64_t keep = total > outBefore ? std::min(total - outBefore, framesOut_ - outBefore) : 0;
    out.resize(before + keep * channels_);
    Reset();
}

// Feeds `frames` (null: the end of the input) and collects the output until
// the library has taken all of them and has no more to give.
void Resampler::Run(const int16_t* in, uint64_t frames, std::vector<int16_t>& out) {
    uint64_t done = 0;
    for (;;) {
        const uint64_t room = CeilDiv((frames - done) * outRate_, inRate_) + kSpareFrames;
        const size_t at = out.size();
        out.resize(at + room * channels_);
        size_t taken = 0, made = 0;
        soxr_process(soxr_, in == nullptr ? nullptr : in + done * channels_, frames - done, &taken, &out[at], room,
                     &made);
        out.resize(at + made * channels_);
        done += taken;
        framesOut_ += made;
        if (done == frames && made < room) return;
    }
}

}  // namespace zv::platform
