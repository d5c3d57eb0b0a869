/*
 * Brings source frames to 16 bits and the fewer of the two channel counts, changes their rate if
 * needed, then widens and packs them for the destination. Convert drives this: ConvertFrames fills
 * mixed_, the resampler fills resampled_, and Emit appends to queue_, which Convert drains into
 * the caller's buffer. New input is taken only while queue_ is empty, which keeps the output in
 * order and its backlog bounded. Equal PCM formats skip these steps and are copied.
 */
#include "platform/acm/pcm_converter_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/pcm8.h"
#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

// Source frames converted per step, which bounds the queued output.
constexpr uint32_t kChunkFrames = 4096;
constexpr double kFloatFullScale = 32768.0;

int16_t FromLe16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

int16_t FromPcm8(const uint8_t* p) { return core::SampleFromPcm8(p[0]); }
// 24 and 32 bits: the top 16 bits, an arithmetic shift (toward minus infinity).
int16_t FromPcm24(const uint8_t* p) { return FromLe16(p + 1); }
// Bytes 2 and 3 are the high half: 0x12345678 becomes 0x1234.
int16_t FromPcm32(const uint8_t* p) { return FromLe16(p + 2); }

// Full scale 1.0 to the nearest 16-bit step, ties to even, clipped; not a
// number is silence.
int16_t FromReal(double x) {
    // Not a number would pass both range tests below and reach the integer cast, which is
    // undefined for it.
    if (std::isnan(x)) return 0;
    const double v = x * kFloatFullScale;
    // Clipping comes before the cast, so the cast is always in range: 1.0 scales to 32768 and
    // becomes 32767.
    if (v >= INT16_MAX) return INT16_MAX;
    if (v <= INT16_MIN) return INT16_MIN;
    // Uses the current rounding mode, by default ties to even: 2.5 gives 2, 3.5 gives 4.
    return static_cast<int16_t>(std::nearbyint(v));
}

int16_t FromFloat32(const uint8_t* p) {
    float x;
    // Copied rather than cast, as p need not be aligned for a float.
    std::memcpy(&x, p, sizeof(x));  // little-endian, as the platform's
    return FromReal(x);
}

int16_t FromFloat64(const uint8_t* p) {
    double x;
    std::memcpy(&x, p, sizeof(x));
    return FromReal(x);
}

// The reader of one sample of a record that ReadablePcm accepts.
int16_t (*ReaderFor(const WAVEFORMATEX& f))(const uint8_t*) {
    if (f.wFormatTag == core::kTagIeeeFloat) return f.wBitsPerSample == 32 ? &FromFloat32 : &FromFloat64;
    switch (f.wBitsPerSample) {
        case 8: return &FromPcm8;
        case 16: return &FromLe16;
        case 24: return &FromPcm24;
        default: return &FromPcm32;
    }
}

}  // namespace

std::unique_ptr<AcmDriver> PcmConverterDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (!ReadablePcm(src) || !WritablePcm(dst)) return nullptr;
    // Emit widens by repeating channel 0, which is right only for a mono source.
    if (dst.nChannels > src.nChannels && src.nChannels != 1) return nullptr;
    auto driver = std::make_unique<PcmConverterDriver>(src, dst);
    // The library's refusal of the rates shows only once the resampler is built.
    if (driver->resampler_ && !driver->resampler_->Valid()) return nullptr;
    return driver;
}

// mixChannels_ and the two flags are computed from members, so those must stay declared before
// them.
PcmConverterDriver::PcmConverterDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst)
    : read_(ReaderFor(src)),
      srcChannels_(src.nChannels),
      srcBits_(src.wBitsPerSample),
      srcAlign_(src.nBlockAlign),
      srcRate_(src.nSamplesPerSec),
      dstChannels_(dst.nChannels),
      dstBits_(dst.wBitsPerSample),
      dstAlign_(dst.nBlockAlign),
      dstRate_(dst.nSamplesPerSec),
      mixChannels_(std::min(srcChannels_, dstChannels_)),
      passThrough_(src.wFormatTag == core::kTagPcm && srcRate_ == dstRate_ && srcChannels_ == dstChannels_ &&
                   srcBits_ == dstBits_),
      copies16_(src.wFormatTag == core::kTagPcm && srcBits_ == 16 && mixChannels_ == srcChannels_) {
    if (srcRate_ != dstRate_) {
        resampler_ = std::make_unique<Resampler>(mixChannels_, srcRate_, dstRate_);
    }
}

bool PcmConverterDriver::DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const {
    // Held bytes count towards whole frames: 3 held and 5 new bytes make 2 frames of 4 bytes.
    const uint64_t frames = (partial_.size() + srcBytes) / srcAlign_;
    const uint64_t out = resampler_ ? resampler_->FramesDue(frames) : frames;
    return FitsBytes(out * dstAlign_, dstBytes);
}

bool PcmConverterDriver::SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const {
    const uint64_t frames = dstBytes / dstAlign_;
    // Rounds down, so from a fresh start these frames make no more than dstBytes: 500 output
    // frames at 16000 need 250 at 8000.
    const uint64_t in = resampler_ ? frames * srcRate_ / dstRate_ : frames;
    return FitsBytes(in * srcAlign_, srcBytes);
}

void PcmConverterDriver::Reset() {
    if (resampler_) resampler_->Reset();
    partial_.clear();
    queue_.Clear();
}

bool PcmConverterDriver::Convert(AcmBuffers& io, bool wholeBlocks, bool end) {
    queue_.Drain(io);
    if (queue_.Pending()) return true;  // the destination is full; the input waits
    // Bytes held in partial_ must go out first, so the direct copy waits until they are gone.
    if (passThrough_ && partial_.empty()) {
        // Equal formats: whole frames go straight across, as many as fit.
        const uint32_t frames = std::min(io.SrcLeft() / srcAlign_, io.DstRoom() / dstAlign_);
        if (frames > 0) std::memcpy(io.dst + io.dstUsed, io.src + io.srcUsed, static_cast<size_t>(frames) * srcAlign_);
        io.srcUsed += frames * srcAlign_;
        io.dstUsed += frames * dstAlign_;
        // A whole frame still left means the destination is full; a shorter rest goes on to the
        // code below.
        if (io.SrcLeft() >= srcAlign_) return true;
    }
    // Completes the cut frame with the new input. If that is too short, partial_ stays filled and
    // all the input is used up.
    if (!partial_.empty()) {
        const uint32_t take = std::min<uint32_t>(srcAlign_ - static_cast<uint32_t>(partial_.size()), io.SrcLeft());
        partial_.insert(partial_.end(), io.src + io.srcUsed, io.src + io.srcUsed + take);
        io.srcUsed += take;
        if (partial_.size() == srcAlign_) {
            ConvertFrames(partial_.data(), 1);
            partial_.clear();
            queue_.Drain(io);
        }
    }
    // Stops as soon as output has to wait, so at most one chunk's output is queued and the rest of
    // the input stays with the caller.
    while (!queue_.Pending() && partial_.empty() && io.SrcLeft() >= srcAlign_) {
        const uint32_t frames = std::min(io.SrcLeft() / srcAlign_, kChunkFrames);
        ConvertFrames(io.src + io.srcUsed, frames);
        io.srcUsed += frames * srcAlign_;
        queue_.Drain(io);
    }
    // With output still waiting, the end is not handled in this call.
    if (queue_.Pending()) return true;
    // Less than a frame is left: it waits in the caller's buffer, or here.
    if (!wholeBlocks && io.SrcLeft() > 0) {
        partial_.insert(partial_.end(), io.src + io.srcUsed, io.src + io.srcLength);
        io.srcUsed = io.srcLength;
    }
    if (end) {
        partial_.clear();  // a cut frame at the end of the signal holds no sample
        // Flush also resets the resampler, so a further call with the end flag and no input adds
        // no frames.
        if (resampler_) {
            resampled_.clear();
            resampler_->Flush(resampled_);
            Emit(resampled_.data(), static_cast<uint32_t>(resampled_.size() / mixChannels_));
        }
        queue_.Drain(io);
    }
    return true;
}


void PcmConverterDriver::ConvertFrames(const uint8_t* bytes, uint32_t frames) {
    const uint32_t width = srcBits_ / 8;
    mixed_.resize(static_cast<size_t>(frames) * mixChannels_);
    int16_t* out = mixed_.data();
    if (copies16_) {
        // Sizes agree because copies16_ implies 16-bit samples and no channels to fold.
        std::memcpy(out, bytes, mixed_.size() * 2);  // little-endian samples, as the platform's
    } else if (mixChannels_ == srcChannels_) {
        for (uint32_t i = 0; i < frames; ++i, bytes += srcAlign_) {
            for (uint32_t c = 0; c < srcChannels_; ++c) *out++ = read_(bytes + c * width);
        }
    } else {
        // 32 bits hold the sum of eight 16-bit samples with ample room.
        int32_t sums[kMaxPcmChannels];
        for (uint32_t i = 0; i < frames; ++i, bytes += srcAlign_, out += mixChannels_) {
            std::fill(sums, sums + mixChannels_, 0);
            for (uint32_t c = 0; c < srcChannels_; ++c) sums[c % mixChannels_] += read_(bytes + c * width);
            // The divisor differs per output channel: 3 channels into 2 give (3 - 0 + 1) / 2 = 2
            // for channel 0 and (3 - 1 + 1) / 2 = 1 for channel 1.
            for (uint32_t k = 0; k < mixChannels_; ++k) {
                // Channels k, k + n, k + 2n ... of the source.
                const int32_t count = static_cast<int32_t>((srcChannels_ - k + mixChannels_ - 1) / mixChannels_);
                // A mean of 16-bit values fits 16 bits; the division truncates toward zero, so -3
                // over 2 gives -1.
                out[k] = static_cast<int16_t>(sums[k] / count);
            }
        }
    }
    if (resampler_) {
        // The resampler appends, so the previous piece must be cleared first. It may return no
        // frames yet, which Emit ignores.
        resampled_.clear();
        resampler_->Process(mixed_.data(), frames, resampled_);
        Emit(resampled_.data(), static_cast<uint32_t>(resampled_.size() / mixChannels_));
    } else {
        Emit(mixed_.data(), frames);
    }
}

void PcmConverterDriver::Emit(const int16_t* samples, uint32_t frames) {
    if (frames == 0) return;
    // Reserves dstAlign_ bytes per frame, which the loop below fills exactly when that equals
    // channels times bytes per sample.
    uint8_t* out = queue_.Extend(static_cast<size_t>(frames) * dstAlign_);
    if (dstBits_ == 16 && mixChannels_ == dstChannels_) {
        std::memcpy(out, samples, static_cast<size_t>(frames) * dstAlign_);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i, samples += mixChannels_) {
        for (uint32_t c = 0; c < dstChannels_; ++c) {
            // When the channel counts differ here, the mix is mono and its one sample goes to
            // every output channel.
            const int32_t s = samples[mixChannels_ == dstChannels_ ? c : 0];
            if (dstBits_ == 8) {
                *out++ = core::Pcm8FromSample(static_cast<int16_t>(s));
            } else {
                *out++ = static_cast<uint8_t>(s & 0xFF);
                *out++ = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        }
    }
}

}  // namespace zv::platform
