// AAC codec object: PCM -> AAC (ADTS) encoding or AAC -> PCM decoding
// through an AAC conversion stream.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/aac/stream.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

class COrnAAC final : public IOrnAudio {
public:
    COrnAAC();
    ~COrnAAC();
    COrnAAC(const COrnAAC&) = delete;
    COrnAAC& operator=(const COrnAAC&) = delete;

    int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER* header) override;
    int32_t Decode(ACMSTREAMHEADER* header) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;

    // The format copies of the last Open (null before one).
    const WAVEFORMATEX* sourceCopy() const { return Record(source_copy_.get()); }
    const WAVEFORMATEX* destinationCopy() const { return Record(destination_copy_.get()); }

private:
    static const WAVEFORMATEX* Record(const uint8_t* bytes) { return reinterpret_cast<const WAVEFORMATEX*>(bytes); }
    static std::unique_ptr<uint8_t[]> AllocateCopy(const WAVEFORMATEX* record);
    static void MakePcmCopy(const WAVEFORMATEX* record, uint8_t* copy);
    static bool MakeAacCopy(const WAVEFORMATEX* record, uint8_t* copy);
    int32_t Run(ACMSTREAMHEADER* header);

    uint32_t direction_ = 0;  // 1 encoding, 0 decoding
    std::unique_ptr<stream> stream_;
    ACMSTREAMHEADER private_header_{};
    std::unique_ptr<uint8_t[]> source_copy_;
    std::unique_ptr<uint8_t[]> destination_copy_;
};

}  // namespace zv::codec
