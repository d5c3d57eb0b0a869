// PCM format converter codec (AudioCodecType 0): PCM of one rate, width and
// channel count to another, through one conversion stream.
#pragma once

#include <cstdint>

#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class COrnPCM final : public IOrnAudio {
public:
    COrnPCM() = default;
    ~COrnPCM();
    COrnPCM(const COrnPCM&) = delete;
    COrnPCM& operator=(const COrnPCM&) = delete;

    // Rewrites both caller's records into canonical PCM, then opens the
    // stream; a stream still open is closed first.
    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    platform::HACMSTREAM stream_ = nullptr;
};

}  // namespace zv::codec
