// AAC in ADTS frames (tag 16711) -> 16-bit PCM at the stream's rate and
// channels. The decoder state runs on from conversion to conversion until a
// start resets it; a frame cut by the end of an input waits here (or, for
// whole-block conversions, in the caller's buffer) for the rest of its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/adts_stream_lock.h"
#include "core/faad_decoder.h"
#include "platform/acm/acm_driver.h"
#include "platform/acm/output_queue.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class AacDecoderDriver final : public AcmDriver {
public:
    // Null unless src is AAC and dst 16-bit PCM with its rate and channels.
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    AacDecoderDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const override;
    bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const override;
    void Reset() override;
    bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) override;

private:
    bool valid() const { return faad_ != nullptr; }
    bool CompleteHeldFrame(AcmBuffers& io);
    void DecodeFrame(const uint8_t* frame, const core::AdtsHeader& header);
    void Emit(const core::FaadFrame& frame);

    uint8_t objectType_;
    uint32_t rate_;
    uint32_t channels_;
    uint32_t avgBytesPerSec_;
    std::unique_ptr<core::CFaadDecoder> faad_;
    core::AdtsStreamLock lock_;     // locked once the library has accepted the stream's first frame
    std::vector<uint8_t> held_;     // start of a frame cut by the end of an input
    OutputQueue queue_;  // PCM that did not fit the destination
};

}  // namespace zv::platform
