// AMR narrow-band and wide-band decoding codec (AudioCodecType 5).
#pragma once

#include <cstdint>

#include "codec/amr.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

// Decodes AMR storage-format frames (RFC 4867, 5.3, without the magic line)
// into 16-bit mono PCM: narrow-band (tag 87) at 8000 Hz, 320 bytes per
// frame, or wide-band (tag 88) at 16000 Hz, 640 bytes per frame.
class COrnAMR final : public IOrnAudio {
public:
    COrnAMR() = default;
    ~COrnAMR();
    COrnAMR(const COrnAMR&) = delete;
    COrnAMR& operator=(const COrnAMR&) = delete;

    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    enum Kind : uint32_t { kNarrowBand = 0, kWideBand = 1 };

    IAMR* decoder_ = nullptr;
    uint32_t kind_ = kNarrowBand;
};

}  // namespace zv::codec
