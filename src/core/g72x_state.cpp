#include "core/g72x_state.h"

#include <array>
#include <cstddef>

#include <immintrin.h>

#include "core/g711.h"
#include "core/pcm8.h"

namespace zv::core {

namespace {

// Expands a table given for codes 0 ... N-1 to all 2N codes: the entry for
// code c equals the entry for 2N - 1 - c.
template <size_t N>
constexpr std::array<int16_t, 2 * N> Mirror(const std::array<int16_t, N>& half) {
    std::array<int16_t, 2 * N> full{};
    for (size_t c = 0; c < N; ++c) {
        full[c] = half[c];
        full[2 * N - 1 - c] = half[c];
    }
    return full;
}

// For each DLN from the first of N decision levels less 1 to the last, the
// number of levels <= DLN.
template <size_t N, size_t Size>
constexpr std::array<uint8_t, Size> Intervals(const std::array<int16_t, N>& levels) {
    std::array<uint8_t, Size> table{};
    for (size_t k = 0; k < Size; ++k) {
        const int32_t dln = levels[0] - 1 + static_cast<int32_t>(k);
        for (const int16_t level : levels) table[k] = static_cast<uint8_t>(table[k] + (level <= dln ? 1 : 0));
    }
    return table;
}

// The entries of a table by code for each interval of a table by DLN.
template <size_t Size, size_t Codes>
constexpr std::array<int16_t, Size> ByInterval(const std::array<uint8_t, Size>& intervals,
                                               const std::array<int16_t, Codes>& byCode) {
    std::array<int16_t, Size> table{};
    for (size_t k = 0; k < Size; ++k) table[k] = byCode[intervals[k]];
    return table;
}

// QUAN decision levels of the log difference, 16 kbit/s.
static constexpr std::array<int16_t, 1> kQuan16 = {261};
// RECONST log magnitude of the quantized difference by code, 16 kbit/s.
static constexpr std::array<int16_t, 4> kDqln16 = Mirror<2>({116, 365});
// FUNCTW scale factor multiplier by code, 16 kbit/s.
static constexpr std::array<int16_t, 4> kW16 = Mirror<2>({-704, 14048});
// FUNCTF speed control input by code, 16 kbit/s.
static constexpr std::array<int16_t, 4> kF16 = Mirror<2>({0, 3584});

// QUAN decision levels, 24 kbit/s.
static constexpr std::array<int16_t, 3> kQuan24 = {8, 218, 331};
// RECONST log magnitudes by code, 24 kbit/s.
static constexpr std::array<int16_t, 8> kDqln24 = Mirror<4>({-2048, 135, 273, 373});
// FUNCTW multipliers by code, 24 kbit/s.
static constexpr std::array<int16_t, 8> kW24 = Mirror<4>({-128, 960, 4384, 18624});
// FUNCTF speed control inputs by code, 24 kbit/s.
static constexpr std::array<int16_t, 8> kF24 = Mirror<4>({0, 512, 1024, 3584});

// QUAN decision levels, 32 kbit/s.
static constexpr std::array<int16_t, 7> kQuan32 = {-124, 80, 178, 246, 300, 349, 400};
// RECONST log magnitudes by code, 32 kbit/s.
static constexpr std::array<int16_t, 16> kDqln32 = Mirror<8>({-2048, 4, 135, 213, 273, 323, 373, 425});
// FUNCTW multipliers by code, 32 kbit/s, in units of 1/32 (scaled when used).
static constexpr std::array<int16_t, 16> kW32 = Mirror<8>({-12, 18, 41, 64, 112, 198, 355, 1122});
// FUNCTF speed control inputs by code, 32 kbit/s.
static constexpr std::array<int16_t, 16> kF32 = Mirror<8>({0, 0, 0, 512, 512, 512, 1536, 3584});

// QUAN decision levels, 40 kbit/s.
static constexpr std::array<int16_t, 15> kQuan40 = {-122, -16, 68,  139, 198, 250, 298, 339,
                                                    378,  413, 445, 475, 502, 528, 553};
// QUAN interval by DLN from -123 to 553, 40 kbit/s (one load in place of 15 comparisons).
static constexpr std::array<uint8_t, 553 + 123 + 1> kInterval40 = Intervals<15, 553 + 123 + 1>(kQuan40);
// RECONST log magnitudes by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kDqln40 =
    Mirror<16>({-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566});
// RECONST log magnitude by DLN from -123 to 553, 40 kbit/s.
static constexpr std::array<int16_t, 553 + 123 + 1> kDqln40ByDln = ByInterval(kInterval40, kDqln40);
// FUNCTW multipliers by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kW40 = Mirror<16>(
    {448, 448, 768, 1248, 1280, 1312, 1856, 3200, 4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272});
// FUNCTF speed control inputs by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kF40 =
    Mirror<16>({0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 1024, 1536, 2048, 2560, 3072, 3072});

struct Variant {
    int32_t codeBits;
    int32_t groupBytes;
};

// Code bits and packing group bytes of the five variants.
static constexpr std::array<Variant, 5> kVariants = {{{2, 1}, {3, 3}, {4, 1}, {5, 5}, {8, 1}}};

// Bytes in a packing group of the variant with codeBits.
constexpr int32_t GroupBytes(int32_t codeBits) {
    for (const Variant& v : kVariants) {
        if (v.codeBits == codeBits) return v.groupBytes;
    }
    return 0;
}

using Coder = g72x_state::Coder;

// The tables of one rate, chosen by its code bits.
template <int Bits>
struct Rate;

template <>
struct Rate<2> {
    static constexpr const auto& kQuan = kQuan16;
    static constexpr const auto& kDqln = kDqln16;
    static constexpr const auto& kW = kW16;
    static constexpr const auto& kF = kF16;
};

template <>
struct Rate<3> {
    static constexpr const auto& kQuan = kQuan24;
    static constexpr const auto& kDqln = kDqln24;
    static constexpr const auto& kW = kW24;
    static constexpr const auto& kF = kF24;
};

template <>
struct Rate<4> {
    static constexpr const auto& kQuan = kQuan32;
    static constexpr const auto& kDqln = kDqln32;
    static constexpr const auto& kW = kW32;
    static constexpr const auto& kF = kF32;
};

template <>
struct Rate<5> {
    static constexpr const auto& kQuan = kQuan40;
    static constexpr const auto& kDqln = kDqln40;
    static constexpr const auto& kW = kW40;
    static constexpr const auto& kF = kF40;
};

// Stores a value in a 16-bit field, wrapping as 16-bit two's complement.
inline int16_t To16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Q(x) for 0 <= x < 2^30: the number of significant bits of x (0 for 0),
// at most 15. Taken as the bit length of 2x + 1 less 1, so that 0 needs no
// branch.
inline int32_t Q(int32_t x) {
    const int32_t bits = 31 - __builtin_clz((static_cast<uint32_t>(x) << 1) | 1u);
    return bits < 15 ? bits : 15;
}

// All ones when v is negative, else 0. The selections below that follow the
// signal (signs of differences, zero magnitudes) are written with such masks,
// so that they compile to no branches.
inline int32_t NegativeMask(int32_t v) { return v >> 31; }

inline int32_t Select(int32_t mask, int32_t ifSet, int32_t ifClear) { return (ifSet & mask) | (ifClear & ~mask); }

// The coder state while a buffer runs. The eight FMULT operands sit in two
// registers of 16-bit lanes, coefficients in `coef` (B1 ... B6, A2, A1) and
// values in floating form in `hist` (DQ of the last six samples, SR of the
// sample before last, SR of the last sample); the rest are scalars.
struct Working {
    __m128i coef;
    __m128i hist;
    int32_t YL, YU, DMS, DML, AP, PK0, PK1, TD;
};

Working Load(const Coder& c) {
    Working w;
    w.coef = _mm_setr_epi16(c.B[0], c.B[1], c.B[2], c.B[3], c.B[4], c.B[5], c.A[1], c.A[0]);
    w.hist = _mm_setr_epi16(c.DQ[0], c.DQ[1], c.DQ[2], c.DQ[3], c.DQ[4], c.DQ[5], c.SR[1], c.SR[0]);
    w.YL = c.YL;
    w.YU = c.YU;
    w.DMS = c.DMS;
    w.DML = c.DML;
    w.AP = c.AP;
    w.PK0 = c.PK[0];
    w.PK1 = c.PK[1];
    w.TD = c.TD;
    return w;
}

void Store(const Working& w, Coder& c) {
    alignas(16) int16_t coef[8];
    alignas(16) int16_t hist[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(coef), w.coef);
    _mm_store_si128(reinterpret_cast<__m128i*>(hist), w.hist);
    for (int i = 0; i < 6; ++i) {
        c.B[i] = coef[i];
        c.DQ[i] = hist[i];
    }
    c.A[1] = coef[6];
    c.A[0] = coef[7];
    c.SR[1] = hist[6];
    c.SR[0] = hist[7];
    c.YL = w.YL;
    c.YU = To16(w.YU);
    c.DMS = To16(w.DMS);
    c.DML = To16(w.DML);
    c.AP = To16(w.AP);
    c.PK[0] = To16(w.PK0);
    c.PK[1] = To16(w.PK1);
    c.TD = static_cast<int8_t>(w.TD);
}

// FMULT of four coefficients an with four values srn in floating form, in
// 32-bit lanes. The magnitude's exponent and six-bit mantissa are read from
// its single-precision representation (exact below 2^24): for m > 0 the bit
// length is the biased exponent less 126, the mantissa 32 plus the top five
// fraction bits; m = 0 gives mantissa 32 and length 0. The product's shift
// by the exponent sum is a multiplication by that power of two, exact for
// the 8-bit mantissa product, and its truncation the right shift. Where the
// processor has AVX2 the shift is a per-lane shift instead (Avx2Shift).
struct Sse2Shift {
    // WANMANT shifted by WANEXP - 19, truncated.
    static __m128i Apply(__m128i wanmant, __m128i wanexp) {
        const __m128i scale = _mm_slli_epi32(_mm_add_epi32(wanexp, _mm_set1_epi32(127 - 19)), 23);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(wanmant), _mm_castsi128_ps(scale)));
    }
};

// WANEXP is at most 13 + 15 and WANMANT below 2^8: shifted left by WANEXP - 4
// (0 when below, where the result is 0 either way) it fits 32 unsigned bits,
// and its bits 15 and up are the shift by WANEXP - 19.
struct Avx2Shift {
    __attribute__((target("avx2"))) static __m128i Apply(__m128i wanmant, __m128i wanexp) {
        const __m128i count = _mm_max_epi32(_mm_sub_epi32(wanexp, _mm_set1_epi32(4)), _mm_setzero_si128());
        return _mm_srli_epi32(_mm_sllv_epi32(wanmant, count), 15);
    }
};

template <class Shift>
inline __m128i Fmult4(__m128i an, __m128i srn) {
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
inline __m128i Low32(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i High32(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// Floating form (FLOATA, FLOATB) of a magnitude m: 4-bit exponent and 6-bit
// mantissa; 32 (mantissa 32, exponent 0) for m = 0. A negative value is the
// form of its magnitude less 1024.
inline int32_t FloatForm(int32_t m) {
    const int32_t exp = Q(m);
    return (exp << 6) + ((m << 6) >> exp) + (static_cast<int32_t>(m == 0) << 5);
}

inline int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

struct Prediction {
    int32_t se;   // signal estimate
    int32_t sez;  // estimate of the zero section
};

// FMULT, ACCUM: the sixth-order zero and second-order pole predictor.
template <class Shift>
inline Prediction Predict(const Working& w) {
    const __m128i an = _mm_srai_epi16(w.coef, 2);
    const __m128i low = Fmult4<Shift>(Low32(an), Low32(w.hist));     // B1..B4 x DQ1..DQ4
    const __m128i high = Fmult4<Shift>(High32(an), High32(w.hist));  // B5, B6 x DQ5, DQ6; A2 x SR2, A1 x SR1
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

// MIX: quantizer scale factor from the fast and slow factors.
inline int32_t StepSize(const Working& w) {
    const int32_t y = w.YL >> 6;
    const int32_t dif = w.YU - y;
    const int32_t al = w.AP >> 2;
    // The product's magnitude is truncated: negative products round up.
    const int32_t mixed = y + ((dif * al + (dif < 0 ? 63 : 0)) >> 6);
    return w.AP >= 256 ? w.YU : mixed;
}

// ADDA, ANTILOG: magnitude of the quantized difference of log magnitude
// dqln at scale factor y.
inline int32_t Antilog(int32_t dqln, int32_t y) {
    const int32_t dql = dqln + (y >> 2);
    // DQL is below 1920 (DEX at most 14); below 0 the magnitude is 0.
    const int32_t keep = ~NegativeMask(dql);
    const int32_t clamped = dql & keep;
    const int32_t dex = (clamped >> 7) & 15;
    const int32_t dqt = 128 + (clamped & 127);
    return ((dqt << 7) >> (14 - dex)) & keep;
}

struct Quantized {
    int32_t i;          // interval of the magnitude, 0 ... N - 1
    int32_t magnitude;  // its quantized magnitude (RECONST, ADDA, ANTILOG)
};

// LOG, SUBTB, QUAN and the reconstruction: the interval of the magnitude of
// the difference d at scale factor y (the number of levels <= DLN) and the
// quantized magnitude of that interval. The tables by code give the same
// entry for a code and for its interval.
template <int Bits>
inline Quantized Quantize(int32_t d, int32_t y) {
    const int32_t dqm = d < 0 ? -d : d;
    const int32_t exp = Q(dqm >> 1);
    const int32_t mant = ((dqm << 7) >> exp) & 127;
    const int32_t dln = (exp << 7) + mant - (y >> 2);
    if constexpr (Bits == 5) {
        // Interval and log magnitude both by DLN: two loads side by side.
        const size_t k = static_cast<size_t>(Clamp(dln, -123, 553) + 123);
        return {kInterval40[k], Antilog(kDqln40ByDln[k], y)};
    } else {
        int32_t i = 0;
        // Counts the levels <= DLN: the sign bit of level - 1 - DLN (no
        // branches, the difference follows the signal).
        for (const int16_t level : Rate<Bits>::kQuan) i += static_cast<int32_t>(static_cast<uint32_t>(level - 1 - dln) >> 31);
        if constexpr (Bits == 2) {
            // Both magnitudes are formed while DLN is, and i picks one.
            const int32_t inner = Antilog(Rate<Bits>::kDqln[0], y);
            const int32_t outer = Antilog(Rate<Bits>::kDqln[1], y);
            return {i, i != 0 ? outer : inner};
        } else {
            return {i, Antilog(Rate<Bits>::kDqln[static_cast<size_t>(i)], y)};
        }
    }
}

// The code word of interval i, negative when negative is all ones.
template <int Bits>
inline uint32_t CodeOf(int32_t i, int32_t negative) {
    constexpr int32_t kTop = 2 * static_cast<int32_t>(Rate<Bits>::kQuan.size()) + 1;
    // The innermost positive interval takes the all-ones code, except at
    // 16 kbit/s where that code (3) would be negative and 0 is used instead.
    constexpr int32_t kPositiveZero = Bits == 2 ? 0 : kTop;
    const int32_t positive = i == 0 ? kPositiveZero : i;
    return static_cast<uint32_t>(Select(negative, kTop - i, positive));
}

// RECONST, ADDA, ANTILOG: quantized difference of a code word, with the sign
// carried as an offset of -32768.
template <int Bits>
inline int32_t Reconstruct(uint32_t code, int32_t y) {
    const int32_t signOffset = static_cast<int32_t>(code >> (Bits - 1)) << 15;
    return Antilog(Rate<Bits>::kDqln[code], y) - signOffset;
}

// The adaptation of one sample, code being the code word or its interval
// (TRANS, FUNCTW, FILTD, LIMB, FILTE, UPA2, LIMC,
// UPA1, LIMD, UPB, FLOATA, FLOATB, TONE, TRIGB, FILTA, FILTB, SUBTC, FILTC, TRIGA).
template <int Bits>
inline void Update(Working& w, uint32_t code, int32_t y, int32_t dq, int32_t sr, int32_t dqsez) {
    const int32_t wi = Bits == 4 ? Rate<Bits>::kW[code] * 32 : Rate<Bits>::kW[code];
    const int32_t fi = Rate<Bits>::kF[code];
    const int32_t pk0 = dqsez < 0 ? 1 : 0;
    const int32_t mag = dq & 0x7FFF;

    // TRANS: transition detector.
    const int32_t ylint = w.YL >> 15;
    const int32_t ylfrac = (w.YL >> 10) & 31;
    const int32_t thr1 = (32 + ylfrac) << (ylint > 9 ? 9 : ylint);
    const int32_t thr2 = Select(-static_cast<int32_t>(ylint > 9), 31 << 10, thr1);
    const int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = (w.TD != 0) & (mag > dqthr);

    // FUNCTW, FILTD, LIMB: fast scale factor; FILTE: slow scale factor.
    w.YU = Clamp(y + ((wi - y) >> 5), 544, 5120);
    w.YL = w.YL + w.YU + ((-w.YL) >> 6);

    int32_t a2p = 0;
    if (tr) {
        // Tone transition: predictor reset.
        w.coef = _mm_setzero_si128();
    } else {
        const int32_t a1 = static_cast<int16_t>(_mm_extract_epi16(w.coef, 7));
        const int32_t a2 = static_cast<int16_t>(_mm_extract_epi16(w.coef, 6));
        // UPA2, LIMC: second pole coefficient. The step of A1's sign term
        // is FA1 >> 5 limited to -256 ... 255; LIMC moves A2P by 128 towards
        // agreement of the last signs and limits it to +-12288.
        const int32_t pks1 = pk0 ^ w.PK0;
        const int32_t fa1 = pks1 != 0 ? a1 : -a1;
        const int32_t leaked = a2 - (a2 >> 7);
        const int32_t limited =
            Clamp(leaked + Clamp(fa1 >> 5, -256, 255) + ((pk0 ^ w.PK1) != 0 ? -128 : 128), -12288, 12288);
        a2p = dqsez != 0 ? limited : leaked;

        // UPA1, LIMD: first pole coefficient.
        const int32_t a1ul = 15360 - a2p;
        const int32_t a1step = dqsez == 0 ? 0 : (pks1 != 0 ? -192 : 192);
        const int32_t a1new = Clamp(a1 - (a1 >> 8) + a1step, -a1ul, a1ul);

        // UPB, XOR: zero coefficients, less their leak, moved by 128 towards
        // the sign agreement of DQ with each past DQ; 16-bit lanes wrap.
        constexpr int kLeak = Bits == 5 ? 9 : 8;
        const __m128i differ = _mm_srai_epi16(_mm_xor_si128(_mm_set1_epi16(To16(dq)), w.hist), 15);
        const __m128i step = _mm_sub_epi16(_mm_set1_epi16(128), _mm_and_si128(differ, _mm_set1_epi16(256)));
        const __m128i moved = _mm_and_si128(step, _mm_set1_epi16(static_cast<int16_t>(mag == 0 ? 0 : -1)));
        const __m128i b = _mm_add_epi16(_mm_sub_epi16(w.coef, _mm_srai_epi16(w.coef, kLeak)), moved);
        w.coef = _mm_insert_epi16(_mm_insert_epi16(b, a2p, 6), a1new, 7);
    }

    // Delay lines; FLOATA of DQ and FLOATB of SR (-32768 and below take the
    // form of -0). A negative value's form is its magnitude's less 1024.
    const int32_t dq0 = FloatForm(mag) - (NegativeMask(dq) & 0x400);
    const int32_t srMag = sr < 0 ? -sr : sr;
    const int32_t sr0 = FloatForm(srMag & ~NegativeMask(sr + 32767)) - (NegativeMask(sr) & 0x400);
    const int32_t lastSr = _mm_extract_epi16(w.hist, 7);
    w.hist = _mm_insert_epi16(_mm_insert_epi16(_mm_insert_epi16(_mm_slli_si128(w.hist, 2), dq0, 0), lastSr, 6), sr0, 7);

    w.PK1 = w.PK0;
    w.PK0 = pk0;

    // TONE, TRIGB: tone detector.
    w.TD = static_cast<int32_t>(!tr & (a2p < -11776));

    // FILTA, FILTB: short- and long-term averages of F.
    w.DMS = To16(w.DMS + ((fi - w.DMS) >> 5));
    w.DML = To16(w.DML + ((fi * 4 - w.DML) >> 7));

    // SUBTC, FILTC, TRIGA: speed control.
    const int32_t spread = w.DMS * 4 - w.DML;
    const bool fast = (y < 1536) | (w.TD == 1) | ((spread < 0 ? -spread : spread) >= (w.DML >> 3));
    const int32_t ap = w.AP + (((static_cast<int32_t>(fast) << 9) - w.AP) >> 4);
    w.AP = tr ? 256 : To16(ap);
}

// ADDB, ADDC, then the adaptation; returns the reconstructed signal SR.
template <int Bits>
inline int32_t Finish(Working& c, uint32_t code, int32_t y, const Prediction& p) {
    constexpr int32_t kMask = Bits == 5 ? 0x7FFF : 0x3FFF;
    const int32_t dq = Reconstruct<Bits>(code, y);
    const int32_t sr = dq < 0 ? p.se - (dq & kMask) : p.se + dq;
    const int32_t dqsez = sr + p.sez - p.se;
    Update<Bits>(c, code, y, dq, sr, dqsez);
    return sr;
}

// One 16-bit sample -> one code word.
template <int Bits, class Shift>
inline uint32_t EncodeSample(Working& c, int32_t sample) {
    const Prediction p = Predict<Shift>(c);
    const int32_t y = StepSize(c);
    const int32_t d = (sample >> 2) - p.se;  // SUBTA on the 14-bit input
    const Quantized q = Quantize<Bits>(d, y);
    const int32_t i = q.i;
    const int32_t negative = NegativeMask(d);
    // The difference is negative for d < 0, and at the all-ones code of the
    // innermost positive interval (above 16 kbit/s).
    const int32_t dqNegative = Bits == 2 ? negative : negative | -static_cast<int32_t>(i == 0);
    // ADDB, ADDC as in Finish, with the sign known before the magnitude.
    constexpr int32_t kMask = Bits == 5 ? 0x7FFF : 0x3FFF;
    const int32_t magnitude = q.magnitude;
    const int32_t dq = magnitude - (dqNegative & 32768);
    const int32_t sr = Select(dqNegative, p.se - (magnitude & kMask), p.se + magnitude);
    Update<Bits>(c, static_cast<uint32_t>(i), y, dq, sr, sr + p.sez - p.se);
    return CodeOf<Bits>(i, negative);
}

// One code word -> one 16-bit sample.
template <int Bits, class Shift>
inline int16_t DecodeSample(Working& c, uint32_t code) {
    code &= (1u << Bits) - 1;
    const Prediction p = Predict<Shift>(c);
    const int32_t y = StepSize(c);
    const int32_t out = Finish<Bits>(c, code, y, p) * 4;
    return static_cast<int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
}

// The coding loops. Encodes n samples (whole packing groups) to packed
// bytes; returns the bytes. The coder works on a local copy: the byte stores
// may alias anything.
template <int Bits, class Shift>
inline int32_t EncodeKernel(Coder& state, const int16_t* samples, int32_t n, uint8_t* out) {
    Working c = Load(state);
    uint8_t* p = out;
    if constexpr (Bits == 5) {
        // 40 kbit/s: the eight codes of a group gather in one word, stored
        // byte by byte (measured faster there, slower at the other rates).
        constexpr int32_t kBytes = GroupBytes(Bits);
        constexpr int32_t kCodes = kBytes * 8 / Bits;
        for (int32_t i = 0; n - i >= kCodes; i += kCodes) {
            uint64_t group = 0;
            for (int32_t k = 0; k < kCodes; ++k) {
                group |= static_cast<uint64_t>(EncodeSample<Bits, Shift>(c, samples[i + k])) << (k * Bits);
            }
            for (int32_t b = 0; b < kBytes; ++b) *p++ = static_cast<uint8_t>(group >> (8 * b));
        }
    } else {
        uint32_t acc = 0;
        int32_t held = 0;
        for (int32_t i = 0; i < n; ++i) {
            acc |= EncodeSample<Bits, Shift>(c, samples[i]) << held;
            held += Bits;
            if (held >= 8) {
                *p++ = static_cast<uint8_t>(acc);
                acc >>= 8;
                held -= 8;
            }
        }
    }
    Store(c, state);
    return static_cast<int32_t>(p - out);
}

// Decodes n code words from packed bytes; returns n.
template <int Bits, class Shift>
inline int32_t DecodeKernel(Coder& state, const uint8_t* in, int32_t n, int16_t* out) {
    Working c = Load(state);
    uint32_t acc = 0;
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (held < Bits) {
            acc |= static_cast<uint32_t>(*in++) << held;
            held += 8;
        }
        out[i] = DecodeSample<Bits, Shift>(c, acc);
        acc >>= Bits;
        held -= Bits;
    }
    Store(c, state);
    return n;
}

// A kernel with every helper inlined, plain or for AVX2.
template <int Bits>
__attribute__((flatten)) int32_t EncodeSse2(Coder& state, const int16_t* samples, int32_t n, uint8_t* out) {
    return EncodeKernel<Bits, Sse2Shift>(state, samples, n, out);
}

template <int Bits>
__attribute__((target("avx2"), flatten)) int32_t EncodeAvx2(Coder& state, const int16_t* samples, int32_t n,
                                                            uint8_t* out) {
    return EncodeKernel<Bits, Avx2Shift>(state, samples, n, out);
}

template <int Bits>
__attribute__((flatten)) int32_t DecodeSse2(Coder& state, const uint8_t* in, int32_t n, int16_t* out) {
    return DecodeKernel<Bits, Sse2Shift>(state, in, n, out);
}

template <int Bits>
__attribute__((target("avx2"), flatten)) int32_t DecodeAvx2(Coder& state, const uint8_t* in, int32_t n, int16_t* out) {
    return DecodeKernel<Bits, Avx2Shift>(state, in, n, out);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

// The loop compiled for the processor at hand.
template <int Bits>
int32_t EncodeForCpu(Coder& state, const int16_t* samples, int32_t n, uint8_t* out) {
    return HasAvx2() ? EncodeAvx2<Bits>(state, samples, n, out) : EncodeSse2<Bits>(state, samples, n, out);
}

template <int Bits>
int32_t DecodeForCpu(Coder& state, const uint8_t* in, int32_t n, int16_t* out) {
    return HasAvx2() ? DecodeAvx2<Bits>(state, in, n, out) : DecodeSse2<Bits>(state, in, n, out);
}

// The coders of every variant.
int32_t EncodeCodes(Coder& state, int32_t codeBits, const int16_t* samples, int32_t n, uint8_t* out) {
    switch (codeBits) {
        case 2:
            return EncodeForCpu<2>(state, samples, n, out);
        case 3:
            return EncodeForCpu<3>(state, samples, n, out);
        case 4:
            return EncodeForCpu<4>(state, samples, n, out);
        case 5:
            return EncodeForCpu<5>(state, samples, n, out);
        default:
            LinearToMuLaw(samples, n, out);
            return n;
    }
}

int32_t DecodeCodes(Coder& state, int32_t codeBits, const uint8_t* in, int32_t n, int16_t* out) {
    switch (codeBits) {
        case 2:
            return DecodeForCpu<2>(state, in, n, out);
        case 3:
            return DecodeForCpu<3>(state, in, n, out);
        case 4:
            return DecodeForCpu<4>(state, in, n, out);
        case 5:
            return DecodeForCpu<5>(state, in, n, out);
        default:
            MuLawToLinear(in, n, out);
            return n;
    }
}

// Reverses the order of the Bits-wide fields of a group of Bytes bytes read
// big-endian, and writes the group back little-endian.
template <int Bits, int Bytes>
void ReverseGroup(uint8_t* group) {
    uint64_t in = 0;
    for (int i = 0; i < Bytes; ++i) in = (in << 8) | group[i];
    constexpr int kFields = Bytes * 8 / Bits;
    uint64_t out = 0;
    for (int k = 0; k < kFields; ++k) {
        out |= ((in >> ((kFields - 1 - k) * Bits)) & ((1u << Bits) - 1)) << (k * Bits);
    }
    for (int i = 0; i < Bytes; ++i) group[i] = static_cast<uint8_t>(out >> (8 * i));
}

template <int Bits, int Bytes>
void ReverseGroups(uint8_t* buffer, int32_t bytes) {
    for (int32_t offset = 0; bytes - offset >= Bytes; offset += Bytes) ReverseGroup<Bits, Bytes>(buffer + offset);
}

}  // namespace

bool g72x_state::Init(int32_t codeBits) {
    coder_ = Coder{};
    coder_.YL = 34816;
    coder_.YU = 544;
    for (int16_t& dq : coder_.DQ) dq = 32;
    coder_.SR[0] = coder_.SR[1] = 32;
    for (const Variant& v : kVariants) {
        if (v.codeBits != codeBits) continue;
        codeBits_ = v.codeBits;
        groupBytes_ = v.groupBytes;
        groupSamples_ = v.groupBytes * 8 / v.codeBits;
        return true;
    }
    return false;
}

int32_t g72x_state::WholeGroups(int32_t count) const {
    return count > 0 ? count / groupSamples_ * groupSamples_ : 0;
}

int32_t g72x_state::CodesIn(int32_t bytes) const {
    if (bytes <= 0) return 0;
    const int64_t n = static_cast<int64_t>(bytes) * 8 / codeBits_;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t g72x_state::EncodeBuffer(const int16_t* samples, int32_t count, uint8_t* out) {
    if (samples == nullptr || out == nullptr || codeBits_ == 0) return 0;
    return EncodeCodes(coder_, codeBits_, samples, WholeGroups(count), out);
}

int32_t g72x_state::DecodeBuffer(const uint8_t* in, int32_t bytes, int16_t* out) {
    if (in == nullptr || out == nullptr || codeBits_ == 0) return 0;
    return DecodeCodes(coder_, codeBits_, in, CodesIn(bytes), out);
}

int32_t g72x_state::EncodeLawBuffer(const int16_t* samples, int32_t count, uint8_t* out, bool alaw) {
    if (samples == nullptr || out == nullptr || codeBits_ != 8) return 0;
    const int32_t n = count > 0 ? count : 0;
    if (alaw) {
        LinearToALaw(samples, n, out);
    } else {
        LinearToMuLaw(samples, n, out);
    }
    return n;
}

int32_t g72x_state::DecodeLawBuffer(const uint8_t* in, int32_t bytes, int16_t* out, bool alaw) {
    if (in == nullptr || out == nullptr || codeBits_ != 8) return 0;
    const int32_t n = bytes > 0 ? bytes : 0;
    if (alaw) {
        ALawToLinear(in, n, out);
    } else {
        MuLawToLinear(in, n, out);
    }
    return n;
}

int32_t g72x_state::GetBufferSize(int32_t* count, bool isSamples) {
    if (count == nullptr || codeBits_ == 0) return 0;
    // Products wrap as 32-bit values, as in 32-bit arithmetic.
    const uint32_t bits = static_cast<uint32_t>(codeBits_);
    if (isSamples) {
        *count = *count / groupSamples_ * groupSamples_;
        return static_cast<int32_t>(static_cast<uint32_t>(*count) * bits) / 8;
    }
    *count = *count / groupBytes_ * groupBytes_;
    return static_cast<int32_t>(static_cast<uint32_t>(*count) * 8u) / codeBits_;
}

void g72x_state::ReorderCodes(int32_t codeBits, uint8_t* buffer, int32_t bytes) {
    if (buffer == nullptr) return;
    switch (codeBits) {
        case 2:
            ReverseGroups<2, 1>(buffer, bytes);
            break;
        case 3:
            ReverseGroups<3, 3>(buffer, bytes);
            break;
        case 4:
            ReverseGroups<4, 1>(buffer, bytes);
            break;
        case 5:
            ReverseGroups<5, 5>(buffer, bytes);
            break;
        default:
            break;
    }
}

void g72x_state::Pcm8To16(const uint8_t* in, int16_t* out, int32_t count) {
    if (in == nullptr || out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) out[i] = SampleFromPcm8(in[i]);
}

void g72x_state::Pcm16To8(const int16_t* in, uint8_t* out, int32_t count) {
    if (in == nullptr || out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) out[i] = Pcm8FromSample(in[i]);
}

}  // namespace zv::core
