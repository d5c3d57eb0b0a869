#include "core/g711.h"

namespace zv::core {

namespace {

// Segment of a non-negative magnitude: the index of the first of the segment
// ends 0xFF, 0x1FF, 0x3FF, ..., 0x7FFF that is >= v, or 8 above 0x7FFF. The
// end of segment k is 2^(k + 8) - 1, so the segment is the bit length of v
// less 8, taken as 0 below and as 8 above.
inline uint32_t Segment(uint32_t v) {
    const int32_t length = 32 - __builtin_clz(v | 1u);
    const int32_t seg = length - 8;
    return static_cast<uint32_t>(seg < 0 ? 0 : (seg > 8 ? 8 : seg));
}

inline uint8_t CompressALaw(int32_t x) {
    const uint32_t mask = x >= 0 ? 0xD5u : 0x55u;
    // -x - 8 written so that it cannot overflow; -1 ... -8 give magnitude 0.
    const int32_t magnitude = x >= 0 ? x : -(x + 8);
    const uint32_t v = static_cast<uint32_t>(magnitude < 0 ? 0 : magnitude);
    const uint32_t seg = Segment(v);
    if (seg >= 8) return static_cast<uint8_t>(0x7Fu ^ mask);
    const uint32_t shift = seg <= 1 ? 4u : seg + 3u;
    return static_cast<uint8_t>(((seg << 4) | ((v >> shift) & 15u)) ^ mask);
}

inline int32_t ExpandALaw(uint8_t c) {
    const int32_t a = c ^ 0x55;
    const int32_t t = (a & 15) << 4;
    const int32_t seg = (a & 0x70) >> 4;
    const int32_t magnitude = seg == 0 ? t + 8 : (t + 0x108) << (seg - 1);
    return (a & 0x80) != 0 ? magnitude : -magnitude;
}

// 132 (0x84) is the mu-law bias on the 16-bit scale.
constexpr uint32_t kMuLawBias = 132;

inline uint8_t CompressMuLaw(int32_t x) {
    // Biased magnitude in unsigned arithmetic: 132 + |x| fits for every x.
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t v = x < 0 ? kMuLawBias - ux : ux + kMuLawBias;
    const uint32_t mask = x < 0 ? 0x7Fu : 0xFFu;
    const uint32_t seg = Segment(v);
    if (seg >= 8) return static_cast<uint8_t>(0x7Fu ^ mask);
    return static_cast<uint8_t>(((seg << 4) | ((v >> (seg + 3)) & 15u)) ^ mask);
}

inline int32_t ExpandMuLaw(uint8_t c) {
    const int32_t u = static_cast<uint8_t>(~c);
    const int32_t t = ((((u & 15) << 3) + static_cast<int32_t>(kMuLawBias)) << ((u & 0x70) >> 4));
    return (u & 0x80) != 0 ? static_cast<int32_t>(kMuLawBias) - t : t - static_cast<int32_t>(kMuLawBias);
}

}  // namespace

uint8_t LinearToALaw(int32_t sample) { return CompressALaw(sample); }

int32_t ALawToLinear(uint8_t code) { return ExpandALaw(code); }

uint8_t LinearToMuLaw(int32_t sample) { return CompressMuLaw(sample); }

int32_t MuLawToLinear(uint8_t code) { return ExpandMuLaw(code); }

void LinearToALaw(const int16_t* samples, int32_t count, uint8_t* codes) {
    for (int32_t i = 0; i < count; ++i) codes[i] = CompressALaw(samples[i]);
}

void ALawToLinear(const uint8_t* codes, int32_t count, int16_t* samples) {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(ExpandALaw(codes[i]));
}

void LinearToMuLaw(const int16_t* samples, int32_t count, uint8_t* codes) {
    for (int32_t i = 0; i < count; ++i) codes[i] = CompressMuLaw(samples[i]);
}

void MuLawToLinear(const uint8_t* codes, int32_t count, int16_t* samples) {
    for (int32_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(ExpandMuLaw(codes[i]));
}

}  // namespace zv::core
