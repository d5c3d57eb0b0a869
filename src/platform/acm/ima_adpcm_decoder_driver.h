// IMA ADPCM (tag 17) -> 16-bit PCM of the same rate and channels.
#pragma once

#include <memory>
#include <vector>

#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class ImaAdpcmDecoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    ImaAdpcmDecoderDriver(uint32_t blockAlign, int32_t channels, int32_t samplesPerBlock);

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t length) const override;

    const int32_t channels_;
    const int32_t samplesPerBlock_;
    std::vector<int16_t> samples_;  // one decoded block
};

}  // namespace zv::platform
