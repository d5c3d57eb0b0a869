// Microsoft ADPCM codec object (format tag 2): 16-bit PCM to and from
// MS ADPCM blocks, mono or stereo, with its own block coder.
#pragma once

#include <cstdint>

#include "core/ms_adpcm_block_coder.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class CMSADPCM final : public IOrnAudio {
public:
    // PCM (tag 1) -> MS ADPCM (tag 2) for encoding, or MS ADPCM -> PCM for
    // decoding; the MS ADPCM record gives channels (1 or 2) and block align
    // (0 picks a default from the rate; otherwise more than 7 x channels).
    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    // Releases nothing and keeps the coder state; 1.
    int32_t Close() override;
    // Encodes every whole block of PCM in the source; 0, or 1 when the
    // destination lacks room or the codec is not open.
    int32_t Encode(ACMSTREAMHEADER* header) override;
    // Decodes every whole block in the source; 0, or 1 when the destination
    // lacks room or the codec is not open.
    int32_t Decode(ACMSTREAMHEADER* header) override;
    // Fixed estimates by the direction of Open; 1.
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    int32_t PcmBytesPerBlock() const;

    core::MsAdpcmBlockCoder coder_;
    int32_t channels_ = 0;
    int32_t blockAlign_ = 0;
    bool encoding_ = false;
};

}  // namespace zv::codec
