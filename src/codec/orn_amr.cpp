#include "codec/orn_amr.h"

#include "codec/amr_nb.h"
#include "codec/amr_wb.h"
#include "core/format_tags.h"

namespace zv::codec {

using core::kTagAmrNarrowBand;
using core::kTagAmrWideBand;
using core::kTagPcm;

COrnAMR::~COrnAMR() { Close(); }

// The band follows the source tag alone; the PCM record's rate and channels
// are not looked at.
int32_t COrnAMR::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (decoder_ != nullptr || src == nullptr || dst == nullptr) return 0;
    if (dst->wFormatTag != kTagPcm) return 0;
    try {
        if (src->wFormatTag == kTagAmrNarrowBand) {
            decoder_ = new CAMRnb();
            kind_ = kNarrowBand;
        } else if (src->wFormatTag == kTagAmrWideBand) {
            decoder_ = new CAMRwb();
            kind_ = kWideBand;
        } else {
            return 0;
        }
    } catch (...) {
        // No library state (the decoder's integer exception) or no memory.
        return 0;
    }
    return 1;
}

int32_t COrnAMR::Close() {
    if (decoder_ == nullptr) return 0;
    if (kind_ == kWideBand) {
        delete static_cast<CAMRwb*>(decoder_);
    } else {
        delete static_cast<CAMRnb*>(decoder_);
    }
    decoder_ = nullptr;
    return 1;
}

int32_t COrnAMR::Encode(ACMSTREAMHEADER*) { return 1; }

int32_t COrnAMR::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (decoder_ == nullptr) return 1;
    decoder_->DecodeFrames(header);
    return 0;
}

// Sizes follow from the frames themselves (320 or 640 bytes per frame), so
// neither query has an answer.
int32_t COrnAMR::GetDstSize(uint32_t, uint32_t* dstBytes) {
    if (dstBytes != nullptr) *dstBytes = 0;
    return 0;
}

int32_t COrnAMR::GetSrcSize(uint32_t, uint32_t* srcBytes) {
    if (srcBytes != nullptr) *srcBytes = 0;
    return 0;
}

}  // namespace zv::codec
