// The G.726 kernels in SSE2 lanes with the per-lane shifts of AVX2.
#include "core/cpu_target.h"
#include "core/g72x_kernels.h"
#include "core/g72x_simd.h"

namespace zv::core::g72x {

namespace {

// WANEXP is at most 13 + 15 and WANMANT below 2^8: shifted left by WANEXP - 4
// (0 when below, where the result is 0 either way) it fits 32 unsigned bits,
// and its bits 15 and up are the shift by WANEXP - 19.
struct Avx2Shift {
    ZV_TARGET_AVX2 static __m128i Apply(__m128i wanmant, __m128i wanexp) {
        const __m128i count = _mm_max_epi32(_mm_sub_epi32(wanexp, _mm_set1_epi32(4)), _mm_setzero_si128());
        return _mm_srli_epi32(_mm_sllv_epi32(wanmant, count), 15);
    }
};

// Each kernel with every helper inlined, compiled for AVX2.
template <int Bits>
ZV_TARGET_AVX2 __attribute__((flatten)) int32_t EncodeAvx2(CoderState& state, const int16_t* samples, int32_t n,
                                                           uint8_t* out) {
    return EncodeBuffer<Bits, LanePredictor<Avx2Shift>>(state, samples, n, out);
}

template <int Bits>
ZV_TARGET_AVX2 __attribute__((flatten)) int32_t DecodeAvx2(CoderState& state, const uint8_t* in, int32_t n,
                                                           int16_t* out) {
    return DecodeBuffer<Bits, LanePredictor<Avx2Shift>>(state, in, n, out);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }

}  // namespace

const Kernel kAvx2Kernel = {"avx2",
                            HasAvx2,
                            {EncodeAvx2<2>, EncodeAvx2<3>, EncodeAvx2<4>, EncodeAvx2<5>},
                            {DecodeAvx2<2>, DecodeAvx2<3>, DecodeAvx2<4>, DecodeAvx2<5>}};

}  // namespace zv::core::g72x
