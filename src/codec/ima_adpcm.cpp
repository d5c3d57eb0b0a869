/*
 * Passes PCM and IMA ADPCM buffers through one ACM stream, which Open creates and the other
 * methods share. Open works on private copies of both records, so it can lower the PCM rate shown
 * to the stream and note that in doubling_. Decode and both size queries read that flag to
 * translate between the stream's byte counts and the caller's. The size queries return 0 until an
 * Open has succeeded.
 */
#include "codec/ima_adpcm.h"

#include <cstring>
#include <new>

#include "codec/canonical_pcm.h"
#include "codec/sample_doubling.h"
#include "codec/acm_conversion.h"
#include "core/format_tags.h"

namespace zv::codec {

using namespace platform;
using core::kTagImaAdpcm;
using core::kTagPcm;

CIMAADPCM::~CIMAADPCM() {
    if (stream_ != nullptr) acmStreamClose(stream_, 0);
}

CIMAADPCM::Record CIMAADPCM::Allocate(uint16_t extra) {
    const size_t size = sizeof(WAVEFORMATEX) + extra;
    // The trailing () zero-fills the array; a failed allocation gives a null record, which Open
    // turns into 0.
    return Record{std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]())};
}

// Tag 17 with every other field and the extra bytes taken over.
void CIMAADPCM::CopyImaRecord(const WAVEFORMATEX& from, WAVEFORMATEX* to) {
    // Reads and writes cbSize bytes past the fixed part, so the target must come from Allocate
    // with the same cbSize.
    std::memcpy(to, &from, sizeof(WAVEFORMATEX) + from.cbSize);
    to->wFormatTag = kTagImaAdpcm;
}

int32_t CIMAADPCM::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    if (!Close()) return 0;
    doubling_ = false;
    srcCopy_ = Allocate(src->cbSize);
    dstCopy_ = Allocate(dst->cbSize);
    if (!srcCopy_.bytes || !dstCopy_.bytes) {
        srcCopy_ = {};
        dstCopy_ = {};
        return 0;
    }
    WAVEFORMATEX* s = srcCopy_.get();
    WAVEFORMATEX* d = dstCopy_.get();
    if (src->wFormatTag == kTagPcm && dst->wFormatTag == kTagImaAdpcm) {
        *s = CanonicalPcm(*src);
        CopyImaRecord(*dst, d);
    } else if (src->wFormatTag == kTagImaAdpcm && dst->wFormatTag == kTagPcm) {
        CopyImaRecord(*src, s);
        *d = CanonicalPcm(*dst);
        if (s->nSamplesPerSec == 8000 && d->nSamplesPerSec == 16000) {
            d->nSamplesPerSec = 8000;
            // The byte rate must match the lowered sample rate: 16-bit mono gives 16 * 8000 * 1 /
            // 8 = 16000.
            d->nAvgBytesPerSec = d->wBitsPerSample * 8000u * d->nChannels / 8u;
            doubling_ = true;
        }
    }
    // Any other pair leaves both copies all zero, which no driver takes.
    HACMSTREAM stream = nullptr;
    // The null driver handle lets ACM search for a driver that takes this pair of formats.
    if (acmStreamOpen(&stream, nullptr, s, d, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
        return 0;
    }
    stream_ = stream;
    return 1;
}

int32_t CIMAADPCM::Close() {
    if (stream_ == nullptr) return 1;
    // A failed close keeps the handle, so Close can be tried again and Open refuses to replace the
    // stream.
    if (acmStreamClose(stream_, 0) != MMSYSERR_NOERROR) return 0;
    stream_ = nullptr;
    doubling_ = false;
    return 1;
}

int32_t CIMAADPCM::Encode(ACMSTREAMHEADER* header) { return ConvertThroughStream(stream_, header); }

int32_t CIMAADPCM::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (!doubling_) return ConvertThroughStream(stream_, header);
    // The doubled samples must fit the caller's buffer: the conversion gets
    // half of it.
    const uint32_t dstLength = header->cbDstLength;
    header->cbDstLength = dstLength / 2;
    const int32_t status = ConvertThroughStream(stream_, header);
    // Restored before the status check, so the caller gets its own length back on failure too.
    header->cbDstLength = dstLength;
    if (status != 0) return status;
    // Half the byte count is the number of 16-bit samples: 320 bytes used are 160 samples, which
    // become 640 bytes.
    DoubleSamples(header->pbDst, header->cbDstLengthUsed / 2);
    header->cbDstLengthUsed *= 2;
    return 0;
}

int32_t CIMAADPCM::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (stream_ == nullptr || dstBytes == nullptr) return 0;
    uint32_t bytes = 0;
    if (acmStreamSize(stream_, srcBytes, &bytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) return 0;
    if (doubling_) {
        // A larger count would wrap when doubled; the caller's variable then stays unwritten.
        if (bytes > UINT32_MAX / 2) return 0;
        bytes *= 2;
    }
    *dstBytes = bytes;
    return 1;
}

int32_t CIMAADPCM::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    if (stream_ == nullptr || srcBytes == nullptr) return 0;
    // The caller counts doubled PCM, the stream undoubled: 6400 bytes asked for become 3200.
    const uint32_t asked = doubling_ ? dstBytes / 2 : dstBytes;
    return acmStreamSize(stream_, asked, srcBytes, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR ? 1 : 0;
}

}  // namespace zv::codec
