// PCM -> PCM: sample format, channel count and rate, all at once. It reads
// integer PCM of 8 to 32 bits and IEEE float of 32 or 64 bits, 1 to 8
// channels, and writes 8- or 16-bit PCM. Samples become 16 bits first, as
// FFmpeg converts them: wider integers keep their top 16 bits, floats are
// rounded to the nearest step (ties to even) and clipped. Fewer channels out
// than in are means of the channels in: channel c of the source goes to
// channel c mod n of n, so mono holds every party of a call and stereo of
// more channels alternates them; mono out to more channels is duplicated.
// Rate changes are band-limited and time-aligned: the first
// output frame is the one at the instant of the first input frame, and the
// end flag flushes the filter's tail up to the instant of the last input frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/acm/acm_driver.h"
#include "platform/acm/output_queue.h"
#include "platform/acm/resampler.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class PcmConverterDriver final : public AcmDriver {
public:
    // Null unless the source is PCM it reads, the destination PCM it writes
    // (widening only from mono) and the rates can be converted.
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    PcmConverterDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    // With a rate change, what the filter still holds counts too, so that a
    // destination of this size takes all that the next conversion hands out.
    bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const override;
    bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const override;
    void Reset() override;
    bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) override;

private:
    void ConvertFrames(const uint8_t* bytes, uint32_t frames);
    void Emit(const int16_t* samples, uint32_t frames);

    using SampleReader = int16_t (*)(const uint8_t* sample);

    SampleReader read_;
    uint32_t srcChannels_, srcBits_, srcAlign_, srcRate_;
    uint32_t dstChannels_, dstBits_, dstAlign_, dstRate_;
    uint32_t mixChannels_;  // channels through the rate change: the fewer of the two
    bool passThrough_;      // equal formats: bytes are copied as they are
    bool copies16_;         // 16-bit source frames go through the mix as they are
    std::unique_ptr<Resampler> resampler_;  // null when the rates are equal
    std::vector<uint8_t> partial_;  // start of a source frame cut by the end of an input
    std::vector<int16_t> mixed_;    // source frames in 16 bits with mixChannels_
    std::vector<int16_t> resampled_;
    OutputQueue queue_;  // output that did not fit the destination
};

}  // namespace zv::platform
