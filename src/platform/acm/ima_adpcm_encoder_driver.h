// 16-bit PCM -> IMA ADPCM (tag 17) of the same rate and channels. The end
// flag encodes a last short block as the header and the groups it needs.
#pragma once

#include <memory>
#include <vector>

#include "core/ima_adpcm_block_coder.h"
#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class ImaAdpcmEncoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    ImaAdpcmEncoderDriver(uint32_t blockAlign, int32_t channels, int32_t samplesPerBlock);

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t length) const override;
    void ResetState() override { coder_.Reset(); }

    const uint32_t blockAlign_;
    const int32_t channels_;
    const int32_t samplesPerBlock_;
    core::ImaAdpcmBlockCoder coder_;
    std::vector<int16_t> samples_;  // one block of interleaved samples, aligned for the coder
};

}  // namespace zv::platform
