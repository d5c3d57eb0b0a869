// Microsoft ADPCM (tag 2) -> 16-bit PCM of the same rate and channels,
// block by block through the MS ADPCM block decoder.
#pragma once

#include <memory>

#include "core/ms_adpcm_block_coder.h"
#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class MsAdpcmDecoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    MsAdpcmDecoderDriver(uint32_t blockAlign, int32_t channels);

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t length) const override;

    const int32_t channels_;
    core::MsAdpcmBlockCoder coder_;
};

}  // namespace zv::platform
