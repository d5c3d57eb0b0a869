// G.726 ADPCM codec object (codec type 4) at 16, 24, 32 or 40 kbit/s: 16-bit
// mono PCM and packed code words, through a G.72x engine.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/telephony_support.h"
#include "core/g72x_state.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class COrnG726 final : public IOrnAudio {
public:
    COrnG726() = default;

    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    // The G.726 side's record, whichever direction Open chose.
    const FormatCopy& Coded() const { return encoding_ ? *destination_ : *source_; }
    bool TakePackingGroup();

    bool doubling_ = false;  // Decode writes each sample twice
    std::unique_ptr<FormatCopy> source_;
    std::unique_ptr<FormatCopy> destination_;
    core::g72x_state engine_;
    bool encoding_ = false;  // Open chose PCM -> G.726
    bool open_ = false;      // the last Open succeeded and Close has not followed
    int32_t codeBits_ = 0;   // engine code bits of the bit rate
    uint32_t groupBytes_ = 1;    // bytes of one packing group of the engine
    uint32_t groupSamples_ = 1;  // code words in one packing group
};

}  // namespace zv::codec
