// G.726 (tag 100, and the private tag 20289 with 2..5 bits per sample) ->
// 16-bit mono PCM of the same rate, through the G.72x engine. Code words are
// packed least significant bit first; a packing group of 8 codes takes as
// many bytes as a code has bits. The engine's state runs on from conversion
// to conversion; a copy of it, taken between code groups, restarts a stream
// where it was taken.
#pragma once

#include <memory>

#include "core/g72x_state.h"
#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class G726DecoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    explicit G726DecoderDriver(int32_t codeBits);

    std::unique_ptr<AcmDriverState> SaveState() const override;
    bool Restore(const AcmDriverState* state) override;

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t length) const override;
    void ResetState() override;

    const int32_t codeBits_;
    core::g72x_state engine_;
};

}  // namespace zv::platform
