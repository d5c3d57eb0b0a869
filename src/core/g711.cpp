#include "core/g711.h"

#include <immintrin.h>

#include "core/cpu_target.h"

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

// Eight samples or codes at a time in SSE2 16-bit lanes, with the decisions
// of the forms above. A shift by a count that differs per lane (0 ... 7) is
// taken as three conditional shifts by 1, 2 and 4.
ZV_TARGET_SSE2 inline __m128i Blend(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

ZV_TARGET_SSE2 inline __m128i Has(__m128i count, int bit) {
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(bit));
    return _mm_cmpeq_epi16(_mm_and_si128(count, b), b);
}

ZV_TARGET_SSE2 inline __m128i ShiftLeft(__m128i x, __m128i count) {
    x = Blend(Has(count, 1), _mm_slli_epi16(x, 1), x);
    x = Blend(Has(count, 2), _mm_slli_epi16(x, 2), x);
    return Blend(Has(count, 4), _mm_slli_epi16(x, 4), x);
}

ZV_TARGET_SSE2 inline __m128i ShiftRight(__m128i x, __m128i count) {
    x = Blend(Has(count, 1), _mm_srli_epi16(x, 1), x);
    x = Blend(Has(count, 2), _mm_srli_epi16(x, 2), x);
    return Blend(Has(count, 4), _mm_srli_epi16(x, 4), x);
}

// Segment of magnitudes 0 ... 0x7FFF: how many of 0xFF, 0x1FF, ... 0x3FFF
// are below v (at most 7).
ZV_TARGET_SSE2 inline __m128i Segment8(__m128i v) {
    __m128i seg = _mm_setzero_si128();
    for (int end = 0xFF; end <= 0x3FFF; end = end * 2 + 1) {
        seg = _mm_sub_epi16(seg, _mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<int16_t>(end))));
    }
    return seg;
}

ZV_TARGET_SSE2 inline __m128i CompressALaw8(__m128i x) {
    const __m128i negative = _mm_srai_epi16(x, 15);
    // x, or -x - 8 = ~x - 7 for negative x, taken as 0 when below.
    const __m128i v = _mm_max_epi16(
        _mm_sub_epi16(_mm_xor_si128(x, negative), _mm_and_si128(negative, _mm_set1_epi16(7))), _mm_setzero_si128());
    const __m128i seg = Segment8(v);
    // Shift 4 in segments 0 and 1, seg + 3 above.
    const __m128i extra = _mm_max_epi16(_mm_sub_epi16(seg, _mm_set1_epi16(1)), _mm_setzero_si128());
    const __m128i step = _mm_and_si128(ShiftRight(_mm_srli_epi16(v, 4), extra), _mm_set1_epi16(15));
    const __m128i mask = _mm_xor_si128(_mm_set1_epi16(0xD5), _mm_and_si128(negative, _mm_set1_epi16(0x80)));
    return _mm_xor_si128(_mm_or_si128(_mm_slli_epi16(seg, 4), step), mask);
}

ZV_TARGET_SSE2 inline __m128i CompressMuLaw8(__m128i x) {
    const __m128i negative = _mm_srai_epi16(x, 15);
    // |x| + 132 as an unsigned 16-bit value (32900 at most), limited to 0x7FFF,
    // which gives the largest code just as segment 8 does.
    const __m128i biased =
        _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(x, negative), negative), _mm_set1_epi16(static_cast<int16_t>(kMuLawBias)));
    const __m128i v = _mm_sub_epi16(biased, _mm_subs_epu16(biased, _mm_set1_epi16(0x7FFF)));
    const __m128i seg = Segment8(v);
    const __m128i step = _mm_and_si128(ShiftRight(_mm_srli_epi16(v, 3), seg), _mm_set1_epi16(15));
    const __m128i mask = _mm_xor_si128(_mm_set1_epi16(0xFF), _mm_and_si128(negative, _mm_set1_epi16(0x80)));
    return _mm_xor_si128(_mm_or_si128(_mm_slli_epi16(seg, 4), step), mask);
}

ZV_TARGET_SSE2 inline __m128i ExpandALaw8(__m128i c) {
    const __m128i a = _mm_xor_si128(c, _mm_set1_epi16(0x55));
    const __m128i t = _mm_slli_epi16(_mm_and_si128(a, _mm_set1_epi16(15)), 4);
    const __m128i seg = _mm_srli_epi16(_mm_and_si128(a, _mm_set1_epi16(0x70)), 4);
    const __m128i first = _mm_cmpeq_epi16(seg, _mm_setzero_si128());
    const __m128i base = _mm_add_epi16(t, Blend(first, _mm_set1_epi16(8), _mm_set1_epi16(0x108)));
    const __m128i magnitude = ShiftLeft(base, _mm_max_epi16(_mm_sub_epi16(seg, _mm_set1_epi16(1)), _mm_setzero_si128()));
    const __m128i negative = _mm_cmpeq_epi16(_mm_and_si128(a, _mm_set1_epi16(0x80)), _mm_setzero_si128());
    return _mm_sub_epi16(_mm_xor_si128(magnitude, negative), negative);
}

ZV_TARGET_SSE2 inline __m128i ExpandMuLaw8(__m128i c) {
    const __m128i u = _mm_xor_si128(c, _mm_set1_epi16(0xFF));
    const __m128i t = _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(u, _mm_set1_epi16(15)), 3),
                                    _mm_set1_epi16(static_cast<int16_t>(kMuLawBias)));
    const __m128i shifted = ShiftLeft(t, _mm_srli_epi16(_mm_and_si128(u, _mm_set1_epi16(0x70)), 4));
    const __m128i value = _mm_sub_epi16(shifted, _mm_set1_epi16(static_cast<int16_t>(kMuLawBias)));
    // Bit 7 of u set: 132 - t.
    const __m128i negative = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(0x80)), _mm_set1_epi16(0x80));
    return _mm_sub_epi16(_mm_xor_si128(value, negative), negative);
}

// With SSSE3 the per-lane shift of the expansions is a multiplication by a
// power of two looked up by segment (one byte shuffle), 2^(seg - 1) for
// A-law segments 1 ... 7 and 1 for segment 0, 2^seg for mu-law; the high
// byte of each lane index is 0x80, which gives a 0 high byte.
ZV_TARGET_SSSE3 inline __m128i PowerOfTwo(__m128i seg, __m128i powers) {
    return _mm_shuffle_epi8(powers, _mm_or_si128(seg, _mm_set1_epi16(static_cast<int16_t>(0x8000))));
}

ZV_TARGET_SSSE3 inline __m128i ExpandALaw8Ssse3(__m128i c) {
    const __m128i a = _mm_xor_si128(c, _mm_set1_epi16(0x55));
    const __m128i t = _mm_slli_epi16(_mm_and_si128(a, _mm_set1_epi16(15)), 4);
    const __m128i seg = _mm_srli_epi16(_mm_and_si128(a, _mm_set1_epi16(0x70)), 4);
    const __m128i first = _mm_cmpeq_epi16(seg, _mm_setzero_si128());
    const __m128i base = _mm_add_epi16(t, Blend(first, _mm_set1_epi16(8), _mm_set1_epi16(0x108)));
    const __m128i powers = _mm_setr_epi8(1, 1, 2, 4, 8, 16, 32, 64, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i magnitude = _mm_mullo_epi16(base, PowerOfTwo(seg, powers));
    const __m128i negative = _mm_cmpeq_epi16(_mm_and_si128(a, _mm_set1_epi16(0x80)), _mm_setzero_si128());
    return _mm_sub_epi16(_mm_xor_si128(magnitude, negative), negative);
}

ZV_TARGET_SSSE3 inline __m128i ExpandMuLaw8Ssse3(__m128i c) {
    const __m128i u = _mm_xor_si128(c, _mm_set1_epi16(0xFF));
    const __m128i t = _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(u, _mm_set1_epi16(15)), 3),
                                    _mm_set1_epi16(static_cast<int16_t>(kMuLawBias)));
    const __m128i powers = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i seg = _mm_srli_epi16(_mm_and_si128(u, _mm_set1_epi16(0x70)), 4);
    const __m128i shifted = _mm_mullo_epi16(t, PowerOfTwo(seg, powers));
    const __m128i value = _mm_sub_epi16(shifted, _mm_set1_epi16(static_cast<int16_t>(kMuLawBias)));
    const __m128i negative = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(0x80)), _mm_set1_epi16(0x80));
    return _mm_sub_epi16(_mm_xor_si128(value, negative), negative);
}

template <__m128i (*Compress8)(__m128i), uint8_t (*Compress)(int32_t)>
ZV_TARGET_SSE2 void CompressBuffer(const int16_t* samples, int32_t count, uint8_t* codes) {
    int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(codes + i), _mm_packus_epi16(Compress8(x), _mm_setzero_si128()));
    }
    for (; i < count; ++i) codes[i] = Compress(samples[i]);
}

template <__m128i (*Expand8)(__m128i), int32_t (*Expand)(uint8_t)>
ZV_TARGET_SSE2 void ExpandBuffer(const uint8_t* codes, int32_t count, int16_t* samples) {
    int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + i)), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), Expand8(c));
    }
    for (; i < count; ++i) samples[i] = static_cast<int16_t>(Expand(codes[i]));
}

ZV_TARGET_SSE2 __attribute__((flatten)) void ALawToLinearSse2(const uint8_t* codes, int32_t count, int16_t* samples) {
    ExpandBuffer<ExpandALaw8, ExpandALaw>(codes, count, samples);
}

ZV_TARGET_SSE2 __attribute__((flatten)) void MuLawToLinearSse2(const uint8_t* codes, int32_t count, int16_t* samples) {
    ExpandBuffer<ExpandMuLaw8, ExpandMuLaw>(codes, count, samples);
}

ZV_TARGET_SSSE3 __attribute__((flatten)) void ALawToLinearSsse3(const uint8_t* codes, int32_t count, int16_t* samples) {
    ExpandBuffer<ExpandALaw8Ssse3, ExpandALaw>(codes, count, samples);
}

ZV_TARGET_SSSE3 __attribute__((flatten)) void MuLawToLinearSsse3(const uint8_t* codes, int32_t count,
                                                                  int16_t* samples) {
    ExpandBuffer<ExpandMuLaw8Ssse3, ExpandMuLaw>(codes, count, samples);
}

bool HasSse2() { return __builtin_cpu_supports("sse2") != 0; }
bool HasSsse3() { return __builtin_cpu_supports("ssse3") != 0; }

const G711ExpandKernel& FastestExpandKernel() {
    static const G711ExpandKernel* const fastest = [] {
        const G711ExpandKernel* chosen = &kG711ExpandKernels.front();
        for (const G711ExpandKernel& kernel : kG711ExpandKernels) {
            if (kernel.supported()) chosen = &kernel;
        }
        return chosen;
    }();
    return *fastest;
}

}  // namespace

const std::array<G711ExpandKernel, 2> kG711ExpandKernels = {{
    {"sse2", HasSse2, ALawToLinearSse2, MuLawToLinearSse2},
    {"ssse3", HasSsse3, ALawToLinearSsse3, MuLawToLinearSsse3},
}};

uint8_t LinearToALaw(int32_t sample) { return CompressALaw(sample); }

int32_t ALawToLinear(uint8_t code) { return ExpandALaw(code); }

uint8_t LinearToMuLaw(int32_t sample) { return CompressMuLaw(sample); }

int32_t MuLawToLinear(uint8_t code) { return ExpandMuLaw(code); }

ZV_TARGET_SSE2 void LinearToALaw(const int16_t* samples, int32_t count, uint8_t* codes) {
    CompressBuffer<CompressALaw8, CompressALaw>(samples, count, codes);
}

void ALawToLinear(const uint8_t* codes, int32_t count, int16_t* samples) {
    FastestExpandKernel().alaw(codes, count, samples);
}

ZV_TARGET_SSE2 void LinearToMuLaw(const int16_t* samples, int32_t count, uint8_t* codes) {
    CompressBuffer<CompressMuLaw8, CompressMuLaw>(samples, count, codes);
}

void MuLawToLinear(const uint8_t* codes, int32_t count, int16_t* samples) {
    FastestExpandKernel().mulaw(codes, count, samples);
}

}  // namespace zv::core
