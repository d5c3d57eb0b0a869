/*
 * Converts between 16-bit PCM and MS ADPCM one whole block at a time, using its own block coder
 * instead of a system stream. Open settles the direction, channel count and block align, and
 * Encode and Decode walk the buffers in steps derived from the last two. The direction serves only
 * the size estimates; the caller picks the matching conversion method. The coder object lives as
 * long as the codec, across Open and Close.
 */
#include "codec/ms_adpcm.h"

#include "core/format_tags.h"
#include "platform/acm/conversion_service.h"

namespace zv::codec {

namespace {

using core::kTagMsAdpcm;
using core::kTagPcm;

// Block align per channel when the record leaves it 0: 256 bytes at 8000 and
// 11025 Hz, 512 at 22050 Hz, 1024 at every other rate.
int32_t DefaultBlockAlignPerChannel(uint32_t samplesPerSec) {
    if (samplesPerSec == 8000 || samplesPerSec == 11025) return 256;
    if (samplesPerSec == 22050) return 512;
    return 1024;
}

void ClearUsed(ACMSTREAMHEADER* header) {
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
}

}  // namespace

int32_t CMSADPCM::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    // Held in locals until every check has passed, so a refused Open leaves the earlier settings
    // in force.
    bool encoding;
    const WAVEFORMATEX* adpcm;
    if (src->wFormatTag == kTagPcm && dst->wFormatTag == kTagMsAdpcm) {
        encoding = true;
        adpcm = dst;
    } else if (src->wFormatTag == kTagMsAdpcm && dst->wFormatTag == kTagPcm) {
        encoding = false;
        adpcm = src;
    } else {
        return 0;
    }
    const int32_t channels = adpcm->nChannels;
    if (channels != 1 && channels != 2) return 0;
    // The default is per channel: 22050 Hz stereo gives 512 * 2 = 1024 bytes.
    const int32_t blockAlign =
        adpcm->nBlockAlign != 0 ? adpcm->nBlockAlign : DefaultBlockAlignPerChannel(adpcm->nSamplesPerSec) * channels;
    // A block must hold at least one byte beyond its per-channel headers.
    if (blockAlign <= core::MsAdpcmBlockCoder::kHeaderBytesPerChannel * channels) return 0;
    encoding_ = encoding;
    channels_ = channels;
    blockAlign_ = blockAlign;
    return 1;
}

int32_t CMSADPCM::Close() { return 1; }

int32_t CMSADPCM::PcmBytesPerBlock() const {
    return core::MsAdpcmBlockCoder::SamplesPerBlock(blockAlign_, channels_) * channels_ * 2;
}

int32_t CMSADPCM::Encode(ACMSTREAMHEADER* header) {
    if (header == nullptr || !platform::BuffersPresent(*header)) return 1;
    ClearUsed(header);
    // Zero means that no Open has succeeded yet; Decode also divides by this value.
    if (blockAlign_ == 0) return 1;
    const auto pcmBytes = static_cast<uint32_t>(PcmBytesPerBlock());
    const auto blockAlign = static_cast<uint32_t>(blockAlign_);
    // The division drops a trailing partial block, and cbSrcLengthUsed tells the caller where the
    // unread rest begins.
    const uint32_t blocks = header->cbSrcLength / pcmBytes;
    const uint8_t* src = header->pbSrc;
    uint8_t* dst = header->pbDst;
    for (uint32_t i = 0; i < blocks; ++i) {
        // The used count never passes the length, so the subtraction cannot wrap. Running out of
        // room reports nothing used, even if earlier blocks were already written.
        if (header->cbDstLength - header->cbDstLengthUsed < blockAlign) {
            ClearUsed(header);
            return 1;
        }
        coder_.EncodeBlock(src, channels_, blockAlign_, dst);
        src += pcmBytes;
        header->cbSrcLengthUsed += pcmBytes;
        dst += blockAlign;
        header->cbDstLengthUsed += blockAlign;
    }
    return 0;
}

int32_t CMSADPCM::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr || !platform::BuffersPresent(*header)) return 1;
    ClearUsed(header);
    if (blockAlign_ == 0) return 1;
    const auto blockAlign = static_cast<uint32_t>(blockAlign_);
    const uint32_t blocks = header->cbSrcLength / blockAlign;
    const uint8_t* src = header->pbSrc;
    uint8_t* dst = header->pbDst;
    for (uint32_t i = 0; i < blocks; ++i) {
        // One block yields at most 4 x block align bytes; 32 more are asked for.
        const uint32_t room = header->cbDstLength - header->cbDstLengthUsed;
        // Dividing the room avoids overflow in the product. With a block align of 256, 1056 bytes
        // pass (264 against 264) and 1055 do not (263). Too little room and a negative result from
        // the coder share the failure exit below.
        const int32_t samples = room / 4 < blockAlign + 8 ? -1 : coder_.DecodeBlock(src, channels_, blockAlign_, dst);
        if (samples < 0) {
            ClearUsed(header);
            return 1;
        }
        // There is no channel factor here, so the coder's count has to cover both channels of a
        // stereo block.
        const auto written = static_cast<uint32_t>(samples) * 2;
        src += blockAlign;
        header->cbSrcLengthUsed += blockAlign;
        dst += written;
        header->cbDstLengthUsed += written;
    }
    return 0;
}

int32_t CMSADPCM::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (dstBytes != nullptr) *dstBytes = encoding_ ? (srcBytes >> 2) + 256 : srcBytes * 4;
    return 1;
}

int32_t CMSADPCM::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    // When decoding, 4096 bytes of PCM wanted give 1024 + 256 = 1280 bytes of ADPCM.
    if (srcBytes != nullptr) *srcBytes = encoding_ ? dstBytes * 4 : (dstBytes >> 2) + 256;
    return 1;
}

}  // namespace zv::codec
