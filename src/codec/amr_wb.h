// AMR wide-band frame decoder over opencore-amrwb.
#pragma once

#include "codec/amr.h"

namespace zv::codec {

class CAMRwb final : public IAMR {
public:
    // Creates the library state; throws the integer -1 when it cannot.
    CAMRwb();
    ~CAMRwb();
    CAMRwb(const CAMRwb&) = delete;
    CAMRwb& operator=(const CAMRwb&) = delete;

    int32_t Reserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    // 320 samples (16000 Hz) per frame.
    int32_t DecodeFrames(ACMSTREAMHEADER* header) override;

private:
    void* state_;
};

}  // namespace zv::codec
