// The G.726 kernels in SSE2 lanes.
#include "core/cpu_target.h"
#include "core/g72x_kernels.h"
#include "core/g72x_simd.h"

namespace zv::core::g72x {

namespace {

// The shift of FMULT's product as a multiplication by a power of two,
// exact for the 8-bit mantissa product, and its truncation as the
// conversion back to an integer.
struct Sse2Shift {
    ZV_TARGET_SSE2 static __m128i Apply(__m128i wanmant, __m128i wanexp) {
        const __m128i scale = _mm_slli_epi32(_mm_add_epi32(wanexp, _mm_set1_epi32(127 - 19)), 23);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(wanmant), _mm_castsi128_ps(scale)));
    }
};

// Each kernel with every helper inlined.
template <int Bits>
ZV_TARGET_SSE2 __attribute__((flatten)) int32_t EncodeSse2(CoderState& state, const int16_t* samples, int32_t n,
                                                           uint8_t* out) {
    return EncodeBuffer<Bits, LanePredictor<Sse2Shift>>(state, samples, n, out);
}

template <int Bits>
ZV_TARGET_SSE2 __attribute__((flatten)) int32_t DecodeSse2(CoderState& state, const uint8_t* in, int32_t n,
                                                           int16_t* out) {
    return DecodeBuffer<Bits, LanePredictor<Sse2Shift>>(state, in, n, out);
}

bool HasSse2() { return __builtin_cpu_supports("sse2") != 0; }

}  // namespace

const Kernel kSse2Kernel = {"sse2",
                            HasSse2,
                            {EncodeSse2<2>, EncodeSse2<3>, EncodeSse2<4>, EncodeSse2<5>},
                            {DecodeSse2<2>, DecodeSse2<3>, DecodeSse2<4>, DecodeSse2<5>}};

}  // namespace zv::core::g72x
