#include "codec/orn_g726.h"

#include <array>

#include "core/format_tags.h"
#include "platform/acm/conversion_service.h"

namespace zv::codec {

using core::kTagG726;
using core::kTagPcm;
using core::kTagPrivate;  // taken as G.726

namespace {

struct BitRate {
    uint32_t bitsPerSecond;
    int32_t codeBits;
};

// Bit rate (average bytes per second x 8) -> engine code bits.
static constexpr std::array<BitRate, 4> kBitRates = {{{16000, 2}, {24000, 3}, {32000, 4}, {40000, 5}}};

bool IsG726(uint16_t tag) { return tag == kTagG726 || tag == kTagPrivate; }

int32_t CodeBitsOf(uint32_t bitsPerSecond) {
    for (const BitRate& rate : kBitRates) {
        if (rate.bitsPerSecond == bitsPerSecond) return rate.codeBits;
    }
    return 0;
}

// The fields of a G.726 record that the size arithmetic divides by:
//   offset 12  u16  block align          bytes per block (decoding side)
//   offset 14  u16  bits per sample      bits per code word
//   offset 18  u16  first extra word     samples per block (encoding side)
bool UsableG726Record(const FormatCopy& record) {
    return record.format.nBlockAlign != 0 && record.format.wBitsPerSample != 0 && record.format.cbSize >= 2 &&
           record.firstExtra != 0;
}

}  // namespace

int32_t COrnG726::Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) {
    open_ = false;
    if (src == nullptr || dst == nullptr) return 0;
    if (!ReplaceFormatCopies(*src, *dst, source_, destination_)) return 0;
    doubling_ = false;

    const WAVEFORMATEX& s = source_->format;
    const WAVEFORMATEX& d = destination_->format;
    uint32_t bitRate = 0;
    if (s.wFormatTag == kTagPcm && IsG726(d.wFormatTag)) {
        encoding_ = true;
        bitRate = d.nAvgBytesPerSec * 8;
    } else if (IsG726(s.wFormatTag) && d.wFormatTag == kTagPcm) {
        encoding_ = false;
        bitRate = s.nAvgBytesPerSec * 8;
        doubling_ = s.nSamplesPerSec == 8000 && d.nSamplesPerSec == 16000;
    }
    const int32_t codeBits = CodeBitsOf(bitRate);
    if (codeBits == 0 || !UsableG726Record(Coded())) return 0;
    if (!engine_.Init(codeBits) || !TakePackingGroup()) return 0;
    codeBits_ = codeBits;
    open_ = true;
    return 1;
}

// The packing group as the engine rounds to it: the fewest bytes that it
// keeps whole (1, 3 or 5), and the code words they carry.
bool COrnG726::TakePackingGroup() {
    constexpr int32_t kWidestGroup = 8;
    for (int32_t bytes = 1; bytes <= kWidestGroup; ++bytes) {
        int32_t count = bytes;
        const int32_t samples = engine_.GetBufferSize(&count, false);
        if (count == bytes && samples > 0) {
            groupBytes_ = static_cast<uint32_t>(bytes);
            groupSamples_ = static_cast<uint32_t>(samples);
            return true;
        }
    }
    return false;
}

int32_t COrnG726::Close() {
    source_.reset();
    destination_.reset();
    open_ = false;
    return 1;
}

// Encodes the whole packing groups that fit in the destination; the source
// used is counted in whole blocks unless the destination cut the buffer short.
int32_t COrnG726::Encode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (!open_ || !platform::BuffersPresent(*header)) return 0;
    const uint32_t samplesPerBlock = Coded().firstExtra;
    const uint64_t fit = static_cast<uint64_t>(header->cbDstLength / groupBytes_) * groupSamples_;
    const uint32_t available = header->cbSrcLength / 2;
    const bool cut = fit < available;
    const int32_t n = static_cast<int32_t>(cut ? fit : available);
    const int32_t written = EncodeFromBytes(header->pbSrc, n, header->pbDst,
                                            [this](const int16_t* in, int32_t count, uint8_t* out) {
                                                return engine_.EncodeBuffer(in, count, out);
                                            });
    const uint32_t encoded = static_cast<uint32_t>(written) * 8 / static_cast<uint32_t>(codeBits_);
    const uint32_t used = cut ? encoded : static_cast<uint32_t>(n) / samplesPerBlock * samplesPerBlock;
    header->cbDstLengthUsed = static_cast<uint32_t>(written);
    header->cbSrcLengthUsed = used * 2;
    return 0;
}

// Decodes the code words whose samples fit in the destination, doubling
// included; the source used is counted in whole blocks unless the
// destination cut the buffer short.
int32_t COrnG726::Decode(ACMSTREAMHEADER* header) {
    if (header == nullptr) return 1;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (!open_ || !platform::BuffersPresent(*header)) return 0;
    const uint32_t blockAlign = Coded().format.nBlockAlign;
    const uint32_t codesFit = header->cbDstLength / (doubling_ ? 4 : 2);
    const uint64_t codesAvailable = static_cast<uint64_t>(header->cbSrcLength) * 8 / static_cast<uint32_t>(codeBits_);
    const bool cut = codesFit < codesAvailable;
    const uint32_t bytes = cut ? codesFit / groupSamples_ * groupBytes_ : header->cbSrcLength;
    const int32_t samples = DecodeToBytes(header->pbSrc, static_cast<int32_t>(bytes), header->pbDst,
                                          [this](const uint8_t* in, int32_t count, int16_t* out) {
                                              return engine_.DecodeBuffer(in, count, out);
                                          });
    header->cbDstLengthUsed = static_cast<uint32_t>(samples) * 2;
    header->cbSrcLengthUsed = cut ? bytes : bytes / blockAlign * blockAlign;
    if (doubling_) {
        DoubleSamples(header->pbDst, static_cast<uint32_t>(samples));
        header->cbDstLengthUsed *= 2;
    }
    return 0;
}

// Sizes in unsigned 32-bit arithmetic (products wrap for absurd counts).
int32_t COrnG726::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) {
    if (dstBytes == nullptr) return 0;
    *dstBytes = 0;
    if (!open_) return 0;
    const WAVEFORMATEX& g726 = Coded().format;
    if (encoding_) {
        const uint32_t samplesPerBlock = Coded().firstExtra;
        const uint32_t n = srcBytes / 2 / samplesPerBlock * samplesPerBlock;
        *dstBytes = g726.wBitsPerSample * n / 8;
    } else {
        const uint32_t n = srcBytes / g726.nBlockAlign * g726.nBlockAlign;
        *dstBytes = n * 8 / g726.wBitsPerSample * 2 *
                    RateQuotient(destination_->format.nSamplesPerSec, source_->format.nSamplesPerSec);
    }
    return 1;
}

int32_t COrnG726::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) {
    if (srcBytes == nullptr) return 0;
    *srcBytes = 0;
    if (!open_) return 0;
    const WAVEFORMATEX& g726 = Coded().format;
    if (encoding_) {
        const uint32_t n = dstBytes / g726.nBlockAlign * g726.nBlockAlign;
        *srcBytes = n * 8 / g726.wBitsPerSample * 2 *
                    RateQuotient(source_->format.nSamplesPerSec, destination_->format.nSamplesPerSec);
    } else {
        const uint32_t samplesPerBlock = Coded().firstExtra;
        const uint32_t n = dstBytes / 2 / samplesPerBlock * samplesPerBlock;
        *srcBytes = g726.wBitsPerSample * n / 8;
    }
    return 1;
}

}  // namespace zv::codec
