// IMA ADPCM codec (AudioCodecType 1): PCM -> IMA ADPCM or IMA ADPCM -> PCM
// through one conversion stream; 8000 Hz IMA ADPCM to 16000 Hz PCM by
// decoding at 8000 Hz and writing every sample twice.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class CIMAADPCM final : public IOrnAudio {
public:
    CIMAADPCM() = default;
    ~CIMAADPCM();
    CIMAADPCM(const CIMAADPCM&) = delete;
    CIMAADPCM& operator=(const CIMAADPCM&) = delete;

    // Reads the caller's records only; a stream still open is closed first.
    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

private:
    // A zero-filled record with room for `extra` bytes after the fixed part.
    struct Record {
        std::unique_ptr<uint8_t[]> bytes;
        WAVEFORMATEX* get() const { return reinterpret_cast<WAVEFORMATEX*>(bytes.get()); }
    };
    static Record Allocate(uint16_t extra);
    static void CopyImaRecord(const WAVEFORMATEX& from, WAVEFORMATEX* to);

    platform::HACMSTREAM stream_ = nullptr;
    bool doubling_ = false;
    Record srcCopy_;
    Record dstCopy_;
};

}  // namespace zv::codec
