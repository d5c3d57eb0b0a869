// G.711 A-law / mu-law codec object (codec type 6): 16-bit mono PCM and one
// code byte per sample, through a G.72x engine set to 8-bit codes.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/telephony_support.h"
#include "core/g72x_state.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class COrnG711 final : public IOrnAudio {
public:
    COrnG711() = default;

    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    core::g72x_state engine_;
    bool alaw_ = false;      // A-law, else mu-law
    bool encoding_ = false;  // Open chose PCM -> G.711
    bool doubling_ = false;  // Decode writes each sample twice
    std::unique_ptr<FormatCopy> source_;
    std::unique_ptr<FormatCopy> destination_;
};

}  // namespace zv::codec
