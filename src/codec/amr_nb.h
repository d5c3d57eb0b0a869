// AMR narrow-band frame decoder over opencore-amrnb.
#pragma once

#include "codec/amr.h"

namespace zv::codec {

class CAMRnb final : public IAMR {
public:
    // Creates the library state; throws the integer -1 when it cannot.
    CAMRnb();
    ~CAMRnb();
    CAMRnb(const CAMRnb&) = delete;
    CAMRnb& operator=(const CAMRnb&) = delete;

    int32_t Reserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    // 160 samples (8000 Hz) per frame.
    int32_t DecodeFrames(ACMSTREAMHEADER* header) override;

private:
    void* state_;
};

}  // namespace zv::codec
