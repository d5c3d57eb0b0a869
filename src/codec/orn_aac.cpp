#include "codec/orn_aac.h"

#include <cstring>
#include <new>

#include "core/format_tags.h"
#include "codec/aac/decoder.h"
#include "codec/aac/encoder.h"
#include "codec/sampling_frequencies.h"
#include "platform/acm/conversion_service.h"

namespace zv::codec {

namespace {

using core::kTagAac;
using core::kTagPcm;
constexpr uint16_t kDefaultExtraBytes = 2;  // room for a built AudioSpecificConfig

// AllocateCopy and MakeAacCopy must agree on this size, since the second writes that many bytes
// behind the fixed part the first reserved.
uint16_t ExtraBytes(const WAVEFORMATEX* record) {
    return record->cbSize != 0 ? record->cbSize : kDefaultExtraBytes;
}

}  // namespace

COrnAAC::COrnAAC() = default;
COrnAAC::~COrnAAC() = default;

std::unique_ptr<uint8_t[]> COrnAAC::AllocateCopy(const WAVEFORMATEX* record) {
    const size_t bytes = sizeof(WAVEFORMATEX) + ExtraBytes(record);
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
    if (copy != nullptr) std::memset(copy.get(), 0, bytes);
    return copy;
}

// Derives byte rate and block align afresh and ignores the record's own values: 44100 Hz, 16-bit
// stereo gives 16 * 44100 * 2 / 8 = 176400 bytes per second and a block align of 4.
void COrnAAC::MakePcmCopy(const WAVEFORMATEX* record, uint8_t* copy) {
    WAVEFORMATEX head{};
    head.wFormatTag = record->wFormatTag;
    head.nChannels = record->nChannels;
    head.nSamplesPerSec = record->nSamplesPerSec;
    head.nAvgBytesPerSec = static_cast<uint32_t>(record->wBitsPerSample) * record->nSamplesPerSec * record->nChannels / 8;
    head.nBlockAlign = static_cast<uint16_t>(record->wBitsPerSample * record->nChannels / 8);
    head.wBitsPerSample = record->wBitsPerSample;
    head.cbSize = 0;
    std::memcpy(copy, &head, sizeof(head));
}

// The AAC copy keeps the record's extra bytes, or gets the two-byte
// AudioSpecificConfig of an LC stream at the record's rate and channels:
//   byte 0: 00010 (object type 2) | index >> 1
//   byte 1: index & 1 (bit 7) | channels << 3 | 000 (frame length, core coder, extension flags)
bool COrnAAC::MakeAacCopy(const WAVEFORMATEX* record, uint8_t* copy) {
    WAVEFORMATEX head = *record;
    head.nBlockAlign = record->nBlockAlign != 0 ? record->nBlockAlign : 1;
    head.cbSize = ExtraBytes(record);
    uint8_t* extra = copy + sizeof(WAVEFORMATEX);
    if (record->cbSize != 0) {
        std::memcpy(extra, reinterpret_cast<const uint8_t*>(record) + sizeof(WAVEFORMATEX), record->cbSize);
    } else {
        const int32_t index = SamplingFrequencyIndex(record->nSamplesPerSec);
        // A rate without an index cannot be written into the two-byte form, so Open fails.
        if (index < 0) return false;
        // At 44100 Hz stereo the index is 4, giving 0x12 and 0x10. At 22050 Hz mono it is 7, whose
        // low bit moves into the second byte: 0x13 and 0x88.
        extra[0] = static_cast<uint8_t>(0x10 | (index >> 1));
        extra[1] = static_cast<uint8_t>(((index & 1) << 7) | (record->nChannels << 3));
    }
    std::memcpy(copy, &head, sizeof(head));
    return true;
}

int32_t COrnAAC::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    source_copy_.reset();
    destination_copy_.reset();
    if (src->nAvgBytesPerSec == 0) src->cbSize = 0;
    source_copy_ = AllocateCopy(src);
    destination_copy_ = AllocateCopy(dst);
    if (source_copy_ == nullptr || destination_copy_ == nullptr) {
        source_copy_.reset();
        destination_copy_.reset();
        return 0;
    }
    bool aacCopyMade = false;
    if (src->wFormatTag == kTagPcm && dst->wFormatTag == kTagAac) {
        direction_ = 1;
        MakePcmCopy(src, source_copy_.get());
        aacCopyMade = MakeAacCopy(dst, destination_copy_.get());
    } else if (src->wFormatTag == kTagAac && dst->wFormatTag == kTagPcm) {
        direction_ = 0;
        MakePcmCopy(dst, destination_copy_.get());
        aacCopyMade = MakeAacCopy(src, source_copy_.get());
    } else {
        return 0;
    }
    if (!aacCopyMade) return 0;
    std::unique_ptr<stream> opened;
    try {
        if (direction_ == 1) {
            opened.reset(new encoder(sourceCopy(), destinationCopy()));
        } else {
            opened.reset(new decoder(sourceCopy(), destinationCopy()));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!opened->hasHandle()) return 0;
    stream_ = std::move(opened);
    return 1;
}

int32_t COrnAAC::Close() {
    // Only the stream goes; the format copies stay readable until the next Open.
    stream_.reset();
    return 1;
}

int32_t COrnAAC::Run(ACMSTREAMHEADER* header) {
    // Rebuilt for every call, so the stream sees only the buffers, lengths and used counts, and
    // none of the caller's other header fields.
    private_header_ = ACMSTREAMHEADER{};
    private_header_.cbStruct = sizeof(ACMSTREAMHEADER);
    private_header_.pbSrc = header->pbSrc;
    private_header_.cbSrcLength = header->cbSrcLength;
    private_header_.cbSrcLengthUsed = header->cbSrcLengthUsed;
    private_header_.pbDst = header->pbDst;
    private_header_.cbDstLength = header->cbDstLength;
    private_header_.cbDstLengthUsed = header->cbDstLengthUsed;
    if (stream_ == nullptr) return 1;
    // On failure the caller's used counts stay as they were on entry to Run: zero from Decode, the
    // caller's own values from Encode.
    if (stream_->convert(&private_header_) != kStreamOk) return 1;
    header->cbSrcLengthUsed = private_header_.cbSrcLengthUsed;
    header->cbDstLengthUsed = private_header_.cbDstLengthUsed;
    return 0;
}

int32_t COrnAAC::Encode(ACMSTREAMHEADER* header) {
    if (header == nullptr || !platform::BuffersPresent(*header)) return 1;
    return Run(header);
}

int32_t COrnAAC::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr || !platform::BuffersPresent(*header)) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    return Run(header);
}

int32_t COrnAAC::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (stream_ == nullptr || dstBytes == nullptr) return 0;
    // The stream takes both sizes by pointer and the flag names the given one, so the input goes
    // in through a local.
    uint32_t source = srcBytes;
    return stream_->size(&source, dstBytes, kSizeBySource) == kStreamOk ? 1 : 0;
}

int32_t COrnAAC::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    if (stream_ == nullptr || srcBytes == nullptr) return 0;
    uint32_t destination = dstBytes;
    return stream_->size(srcBytes, &destination, kSizeByDestination) == kStreamOk ? 1 : 0;
}

}  // namespace zv::codec
