// G.711 A-law (tag 6) or mu-law (tag 7, and the private tag 20289 with 8
// bits per sample) -> 16-bit PCM of the same rate and channels.
#pragma once

#include <memory>

#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class G711DecoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    G711DecoderDriver(uint32_t channels, bool alaw);

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t length) const override { return 2 * length; }

    const bool alaw_;
};

}  // namespace zv::platform
