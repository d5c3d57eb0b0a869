// The G.726 predictor in SSE2 lanes: the eight FMULT operands sit in two
// registers of 16-bit lanes, coefficients in `coef` (B1 ... B6, A2, A1) and
// values in floating form in `hist` (DQ of the last six samples, SR of the
// sample before last, SR of the last sample). Shift is the one step that
// differs between the SSE2 and the AVX2 kernels.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/cpu_target.h"
#include "core/g72x_coder.h"

namespace zv::core::g72x {

// FMULT of four coefficients an with four values srn in floating form, in
// 32-bit lanes. The magnitude's exponent and six-bit mantissa are read from
// its single-precision representation (exact below 2^24): for m > 0 the bit
// length is the biased exponent less 126, the mantissa 32 plus the top five
// fraction bits; m = 0 gives mantissa 32 and length 0. Shift::Apply(WANMANT,
// WANEXP) is WANMANT shifted by WANEXP - 19, truncated.
template <class Shift>
ZV_TARGET_SSE2 inline __m128i Fmult4(__m128i an, __m128i srn) {
    const __m128i negative = _mm_srai_epi32(an, 31);
    const __m128i absolute = _mm_sub_epi32(_mm_xor_si128(an, negative), negative);
    // an when positive, else (-an) & 0x1FFF.
    const __m128i anmag =
        _mm_and_si128(absolute, _mm_or_si128(_mm_set1_epi32(0x1FFF), _mm_xor_si128(negative, _mm_set1_epi32(-1))));
    const __m128i top = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(anmag)), 18);
    const __m128i anmant = _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(31)), _mm_set1_epi32(32));
    const __m128i biased = _mm_sub_epi32(_mm_srli_epi32(top, 5), _mm_set1_epi32(126));
    const __m128i length = _mm_andnot_si128(_mm_srai_epi32(biased, 31), biased);
    const __m128i srnexp = _mm_and_si128(_mm_srai_epi32(srn, 6), _mm_set1_epi32(15));
    const __m128i srnmant = _mm_and_si128(srn, _mm_set1_epi32(63));
    // Both factors are below 64: the 16-bit product of the low halves is exact.
    const __m128i wanmant =
        _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi16(anmant, srnmant), _mm_set1_epi32(48)), 4);
    // The product is shifted by (length - 6) + srnexp - 13.
    const __m128i wanexp = _mm_add_epi32(length, srnexp);
    const __m128i product = _mm_and_si128(Shift::Apply(wanmant, wanexp), _mm_set1_epi32(0x7FFF));
    const __m128i sign = _mm_srai_epi32(_mm_xor_si128(an, srn), 31);
    return _mm_sub_epi32(_mm_xor_si128(product, sign), sign);
}

// Sign-extends the low or high four 16-bit lanes to 32 bits.
ZV_TARGET_SSE2 inline __m128i Low32(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
ZV_TARGET_SSE2 inline __m128i High32(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// The predictor of SampleCoder (g72x_coder.h) in lanes.
template <class Shift>
class LanePredictor {
public:
    ZV_TARGET_SSE2 explicit LanePredictor(const CoderState& s)
        : coef_(_mm_setr_epi16(s.B[0], s.B[1], s.B[2], s.B[3], s.B[4], s.B[5], s.A[1], s.A[0])),
          hist_(_mm_setr_epi16(s.DQ[0], s.DQ[1], s.DQ[2], s.DQ[3], s.DQ[4], s.DQ[5], s.SR[1], s.SR[0])) {}

    ZV_TARGET_SSE2 void Save(CoderState& s) const {
        alignas(16) int16_t coef[8];
        alignas(16) int16_t hist[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(coef), coef_);
        _mm_store_si128(reinterpret_cast<__m128i*>(hist), hist_);
        for (int i = 0; i < 6; ++i) {
            s.B[i] = coef[i];
            s.DQ[i] = hist[i];
        }
        s.A[1] = coef[6];
        s.A[0] = coef[7];
        s.SR[1] = hist[6];
        s.SR[0] = hist[7];
    }

    // FMULT, ACCUM: the sixth-order zero and second-order pole predictor.
    ZV_TARGET_SSE2 Prediction Predict() const {
        const __m128i an = _mm_srai_epi16(coef_, 2);
        const __m128i low = Fmult4<Shift>(Low32(an), Low32(hist_));     // B1..B4 x DQ1..DQ4
        const __m128i high = Fmult4<Shift>(High32(an), High32(hist_));  // B5, B6 x DQ5, DQ6; A2 x SR2, A1 x SR1
        // The sum of all eight first (the estimate waits for it), the poles' two
        // beside it.
        __m128i all = _mm_add_epi32(low, high);
        all = _mm_add_epi32(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(1, 0, 3, 2)));
        all = _mm_add_epi32(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i poles = _mm_add_epi32(high, _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 3, 0, 1)));
        const int32_t sei = _mm_cvtsi128_si32(all);
        const int32_t sezi = sei - _mm_cvtsi128_si32(_mm_srli_si128(poles, 8));
        return {sei >> 1, sezi >> 1};
    }

    ZV_TARGET_SSE2 int32_t A1() const { return static_cast<int16_t>(_mm_extract_epi16(coef_, 7)); }
    ZV_TARGET_SSE2 int32_t A2() const { return static_cast<int16_t>(_mm_extract_epi16(coef_, 6)); }

    ZV_TARGET_SSE2 void Reset() { coef_ = _mm_setzero_si128(); }

    // UPB, XOR: zero coefficients, less their leak, moved by 128 towards the
    // sign agreement of DQ with each past DQ; 16-bit lanes wrap. The pole
    // lanes take A2P and A1P.
    template <int Leak>
    ZV_TARGET_SSE2 void Adapt(int32_t dq, int32_t a2p, int32_t a1p) {
        const __m128i differ = _mm_srai_epi16(_mm_xor_si128(_mm_set1_epi16(To16(dq)), hist_), 15);
        const __m128i step = _mm_sub_epi16(_mm_set1_epi16(128), _mm_and_si128(differ, _mm_set1_epi16(256)));
        const __m128i moved = _mm_and_si128(step, _mm_set1_epi16(static_cast<int16_t>((dq & 0x7FFF) == 0 ? 0 : -1)));
        const __m128i b = _mm_add_epi16(_mm_sub_epi16(coef_, _mm_srai_epi16(coef_, Leak)), moved);
        coef_ = _mm_insert_epi16(_mm_insert_epi16(b, a2p, 6), a1p, 7);
    }

    // DELAY: DQ lanes move up by one, the last SR becomes the one before.
    ZV_TARGET_SSE2 void Delay(int32_t dq0, int32_t sr0) {
        const int32_t lastSr = _mm_extract_epi16(hist_, 7);
        hist_ = _mm_insert_epi16(_mm_insert_epi16(_mm_insert_epi16(_mm_slli_si128(hist_, 2), dq0, 0), lastSr, 6), sr0, 7);
    }

private:
    __m128i coef_;
    __m128i hist_;
};

}  // namespace zv::core::g72x
