// AMR frame decoders: the interface of the two bands and the frame loop they share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zidovave/zidovave.h"

namespace zv::codec {

// Decodes AMR frames of one band through its library state. No virtual
// destructor: its owner destroys it as the class it made.
class IAMR {
public:
    // Unused slot; does nothing and answers 0.
    virtual int32_t Reserved(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;
    // Decodes every whole frame that the header's source and destination allow; 1.
    virtual int32_t DecodeFrames(ACMSTREAMHEADER* header) = 0;

protected:
    ~IAMR() = default;
};

// Room for the largest frame of either band (wide-band 23.85 kbit/s: 61 bytes).
inline constexpr size_t kAmrFrameBufferBytes = 64;

// Storage-format frames (RFC 4867, 5.3): one header byte, then the speech bytes.
//
//   bit  7    6..3   2   1..0
//        0    FT     Q   0
//
// frameBytes(header byte) is the frame's whole length, 0 for a frame type that
// ends decoding; decodeFrame(frame, samples) decodes one frame that lies in a
// zero-padded buffer of kAmrFrameBufferBytes. Decoding stops at the first
// frame that is not whole in the source or whose samples do not fit in the
// destination; the used lengths count the whole frames decoded.
template <size_t SamplesPerFrame, typename FrameBytes, typename DecodeFrame>
void DecodeStorageFrames(ACMSTREAMHEADER* header, FrameBytes frameBytes, DecodeFrame decodeFrame) {
    constexpr uint32_t kOutputBytes = SamplesPerFrame * sizeof(int16_t);
    const uint8_t* src = header->pbSrc;
    uint8_t* dst = header->pbDst;
    const uint32_t srcLength = src == nullptr ? 0 : header->cbSrcLength;
    const uint32_t dstLength = dst == nullptr ? 0 : header->cbDstLength;
    uint32_t read = 0;
    uint32_t written = 0;
    while (read < srcLength) {
        const uint32_t n = frameBytes(src[read]);
        if (n == 0 || srcLength - read < n) break;
        if (dstLength - written < kOutputBytes) break;
        std::array<uint8_t, kAmrFrameBufferBytes> frame{};
        std::memcpy(frame.data(), src + read, n);
        std::array<int16_t, SamplesPerFrame> samples;
        decodeFrame(frame.data(), samples.data());
        std::memcpy(dst + written, samples.data(), kOutputBytes);
        read += n;
        written += kOutputBytes;
    }
    header->cbSrcLengthUsed = read;
    header->cbDstLengthUsed = written;
}

}  // namespace zv::codec
