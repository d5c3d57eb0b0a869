// PCM -> PCM: sample width (8/16 bits), channel count (mono/stereo) and rate,
// all at once. Rate changes are band-limited and time-aligned: the first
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
    // Null unless both records are valid PCM and the rates can be converted.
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

    uint32_t srcChannels_, srcBits_, srcAlign_, srcRate_;
    uint32_t dstChannels_, dstBits_, dstAlign_, dstRate_;
    uint32_t mixChannels_;  // channels through the rate change: the fewer of the two
    bool passThrough_;      // equal formats: bytes are copied as they are
    std::unique_ptr<Resampler> resampler_;  // null when the rates are equal
    std::vector<uint8_t> partial_;  // start of a source frame cut by the end of an input
    std::vector<int16_t> mixed_;    // source frames in 16 bits with mixChannels_
    std::vector<int16_t> resampled_;
    OutputQueue queue_;  // output that did not fit the destination
};

}  // namespace zv::platform
