/*
 * Converts PCM to PCM through one ACM stream, which Open creates and the conversions and size
 * queries share. Encode and Decode both run it in the same direction, from Open's source format to
 * its destination format. Without a stream the size queries return 0, while Close reports success.
 */
#include "codec/orn_pcm.h"

#include "codec/canonical_pcm.h"
#include "codec/acm_conversion.h"
#include "core/format_tags.h"

namespace zv::codec {

using namespace platform;

COrnPCM::~COrnPCM() {
    if (stream_ != nullptr) acmStreamClose(stream_, 0);
}

int32_t COrnPCM::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    // Closing precedes the tag checks, so an Open refused for its tags still ends the earlier
    // stream; null arguments leave it open.
    if (!Close()) return 0;
    if (src->wFormatTag != core::kTagPcm || dst->wFormatTag != core::kTagPcm) return 0;
    *src = CanonicalPcm(*src);
    *dst = CanonicalPcm(*dst);
    // The local handle keeps stream_ null when opening fails.
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, src, dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        return 0;
    }
    stream_ = stream;
    return 1;
}

int32_t COrnPCM::Close() {
    if (stream_ == nullptr) return 1;
    // On failure the handle is kept, so Close can be tried again.
    if (acmStreamClose(stream_, 0) != MMSYSERR_NOERROR) return 0;
    stream_ = nullptr;
    return 1;
}

int32_t COrnPCM::Encode(ACMSTREAMHEADER* header) { return ConvertThroughStream(stream_, header); }

int32_t COrnPCM::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    return ConvertThroughStream(stream_, header);
}

int32_t COrnPCM::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (stream_ == nullptr || dstBytes == nullptr) return 0;
    return acmStreamSize(stream_, srcBytes, dstBytes, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR ? 1 : 0;
}

int32_t COrnPCM::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    if (stream_ == nullptr || srcBytes == nullptr) return 0;
    return acmStreamSize(stream_, dstBytes, srcBytes, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR ? 1 : 0;
}

}  // namespace zv::codec
