// GSM 06.10 full rate in WAV #49 blocks (tag 49, mono, 8000 Hz, 65-byte
// blocks of 320 samples) -> 16-bit PCM, mono, 8000 Hz. The decoder's filter
// memories run on from block to block and from conversion to conversion
// until a start resets them; a copy of them, taken between blocks, restarts
// a stream where it was taken. A block cut short by the end of the signal
// holds no whole pair of frames and yields nothing.
#pragma once

#include <memory>

#include "core/gsm_decoder.h"
#include "platform/acm/block_driver.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class Gsm610DecoderDriver final : public BlockDriver {
public:
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    Gsm610DecoderDriver();

    std::unique_ptr<AcmDriverState> SaveState() const override;
    bool Restore(const AcmDriverState* state) override;

private:
    uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) override;
    uint32_t CutBlockOutput(uint32_t) const override { return 0; }
    void ResetState() override;

    core::CGsmDecoder decoder_;
};

}  // namespace zv::platform
