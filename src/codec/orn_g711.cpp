/*
 * Converts between 16-bit PCM samples and one-byte A-law or mu-law codes with a shared engine.
 * Open copies both records and reduces them to three flags for direction, law and doubling, which
 * steer the later calls. Encode and Decode first cut the work to what the destination holds, then
 * report the bytes used on both sides. The size queries depend on the format copies, which Close
 * releases.
 */
#include "codec/orn_g711.h"

#include "core/format_tags.h"

namespace zv::codec {

using core::kTagALaw;
using core::kTagPcm;
using core::kTagPrivate;  // taken as mu-law

int32_t COrnG711::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    if (!ReplaceFormatCopies(*src, *dst, source_, destination_)) return 0;
    doubling_ = false;

    const WAVEFORMATEX& s = source_->format;
    const WAVEFORMATEX& d = destination_->format;
    // Tested first because the general decoding case below would match this pair too, and only
    // this pair may turn doubling on.
    if (s.wFormatTag == kTagPrivate && d.wFormatTag == kTagPcm) {
        encoding_ = false;
        alaw_ = false;
        doubling_ = s.nSamplesPerSec == 8000 && d.nSamplesPerSec == 16000;
    } else if (s.wFormatTag == kTagPcm) {
        encoding_ = true;
        // A destination tag other than A-law selects mu-law.
        alaw_ = d.wFormatTag == kTagALaw;
    } else if (d.wFormatTag == kTagPcm) {
        encoding_ = false;
        alaw_ = s.wFormatTag == kTagALaw;
    } else {
        return 0;
    }
    return engine_.Init(8) ? 1 : 0;
}

int32_t COrnG711::Close() {
    source_.reset();
    destination_.reset();
    return 1;
}

// Encodes as many samples as the destination holds, one byte each.
int32_t COrnG711::Encode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    const uint32_t samples = header->cbSrcLength / 2;
    // Converts the smaller of samples present and bytes of room. With 321 source bytes and 100
    // bytes of room, 160 samples are present, 100 are encoded and 200 source bytes are reported
    // used.
    const int32_t n = static_cast<int32_t>(samples < header->cbDstLength ? samples : header->cbDstLength);
    const bool alaw = alaw_;
    const int32_t written = EncodeFromBytes(header->pbSrc, n, header->pbDst,
                                            [this, alaw](const int16_t* in, int32_t count, uint8_t* out) {
                                                return engine_.EncodeLawBuffer(in, count, out, alaw);
                                            });
    header->cbDstLengthUsed = static_cast<uint32_t>(written);
    header->cbSrcLengthUsed = static_cast<uint32_t>(written) * 2;
    return 0;
}

// Decodes as many codes as the destination holds, doubling included.
int32_t COrnG711::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    // Each code yields 2 bytes of PCM, or 4 when doubled, so 640 bytes of room take 320 or 160
    // codes.
    const uint32_t fit = header->cbDstLength / (doubling_ ? 4 : 2);
    const int32_t n = static_cast<int32_t>(header->cbSrcLength < fit ? header->cbSrcLength : fit);
    const bool alaw = alaw_;
    const int32_t samples = DecodeToBytes(header->pbSrc, n, header->pbDst,
                                          [this, alaw](const uint8_t* in, int32_t bytes, int16_t* out) {
                                              return engine_.DecodeLawBuffer(in, bytes, out, alaw);
                                          });
    // One code byte gives one sample, so the sample count before doubling is also the source byte
    // count.
    header->cbSrcLengthUsed = static_cast<uint32_t>(samples);
    header->cbDstLengthUsed = static_cast<uint32_t>(samples) * 2;
    if (doubling_) {
        // The doubled samples fit because the room was divided by 4 above.
        DoubleSamples(header->pbDst, static_cast<uint32_t>(samples));
        header->cbDstLengthUsed *= 2;
    }
    return 0;
}

int32_t COrnG711::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (dstBytes == nullptr) return 0;
    *dstBytes = 0;
    // The result is already zero here, so a query before Open or after Close leaves a defined
    // value.
    if (source_ == nullptr) return 0;
    // Encoding halves the count: 320 bytes become 160. Decoding doubles it and applies the rate
    // quotient, so 160 codes at a quotient of 2 give 640 bytes.
    if (encoding_) {
        *dstBytes = srcBytes / 2;
    } else {
        *dstBytes = srcBytes * 2 *
                    RateQuotient(destination_->format.nSamplesPerSec, source_->format.nSamplesPerSec);
    }
    return 1;
}

int32_t COrnG711::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    if (srcBytes == nullptr) return 0;
    *srcBytes = 0;
    if (source_ == nullptr) return 0;
    *srcBytes = encoding_ ? dstBytes * 2 : dstBytes / 2;
    return 1;
}

}  // namespace zv::codec
