// The G.726 ADPCM coder of one sample, block by block, over a predictor of
// either form: plain arrays (g72x_scalar.h) or SSE2 lanes (g72x_simd.h). The
// blocks outside the predictor are the same scalar code in every form; the
// packing loops that run a coder over a buffer follow.
#pragma once

#include <cstdint>

#include "core/g72x_tables.h"

namespace zv::core::g72x {

// G.726 coder state between buffers, named after the quantities of G.726
// clause 4.
struct CoderState {
    int32_t YL;   // slow (locked) quantizer scale factor
    int16_t YU;   // fast (unlocked) quantizer scale factor
    int16_t DMS;  // short-term average of F
    int16_t DML;  // long-term average of F
    int16_t AP;   // speed control parameter
    int16_t A[2];   // pole predictor coefficients A1, A2
    int16_t B[6];   // zero predictor coefficients B1 ... B6
    int16_t PK[2];  // signs of the last two partial reconstructed signals, 1 negative
    int16_t DQ[6];  // last six quantized differences, floating form
    int16_t SR[2];  // last two reconstructed signals, floating form
    int8_t TD;      // tone detect flag
};

// The reset state: scale factors at their minimum, predictor and delay lines
// at zero (32 is the floating form of 0).
constexpr CoderState ResetState() {
    CoderState s{};
    s.YL = 34816;
    s.YU = 544;
    for (int16_t& dq : s.DQ) dq = 32;
    s.SR[0] = s.SR[1] = 32;
    return s;
}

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

inline int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

// FLOATA, FLOATB: floating form of a magnitude m, 4-bit exponent and 6-bit
// mantissa; 32 (mantissa 32, exponent 0) for m = 0. A negative value is the
// form of its magnitude less 1024.
inline int32_t FloatForm(int32_t m) {
    const int32_t exp = Q(m);
    return (exp << 6) + ((m << 6) >> exp) + (static_cast<int32_t>(m == 0) << 5);
}

struct Prediction {
    int32_t se;   // signal estimate
    int32_t sez;  // estimate of the zero section
};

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

// The coder of one stream at Bits bits a code word. Predictor holds the
// sixth-order zero and second-order pole predictor with its delay lines
// (B, A, DQ, SR) and gives:
//   Predictor(const CoderState&), Save(CoderState&)
//   Prediction Predict()        FMULT, ACCUM
//   int32_t A1(), A2()          the pole coefficients
//   void Reset()                all coefficients 0 (TRIGB)
//   void Adapt<Leak>(dq, a2p, a1p)  UPB, XOR with the new poles A2P, A1P
//   void Delay(dq0, sr0)        the delay lines take DQ and SR in floating form
template <int Bits, class Predictor>
class SampleCoder {
public:
    explicit SampleCoder(const CoderState& s)
        : predictor_(s), YL(s.YL), YU(s.YU), DMS(s.DMS), DML(s.DML), AP(s.AP), PK0(s.PK[0]), PK1(s.PK[1]), TD(s.TD) {}

    void Save(CoderState& s) const {
        predictor_.Save(s);
        s.YL = YL;
        s.YU = To16(YU);
        s.DMS = To16(DMS);
        s.DML = To16(DML);
        s.AP = To16(AP);
        s.PK[0] = To16(PK0);
        s.PK[1] = To16(PK1);
        s.TD = static_cast<int8_t>(TD);
    }

    // One 16-bit sample -> one code word.
    uint32_t Encode(int32_t sample) {
        const Prediction p = predictor_.Predict();
        const int32_t y = StepSize();
        const int32_t d = (sample >> 2) - p.se;  // SUBTA on the 14-bit input
        const Quantized q = Quantize<Bits>(d, y);
        const int32_t i = q.i;
        const int32_t negative = NegativeMask(d);
        // The difference is negative for d < 0, and at the all-ones code of the
        // innermost positive interval (above 16 kbit/s).
        const int32_t dqNegative = Bits == 2 ? negative : negative | -static_cast<int32_t>(i == 0);
        // ADDB, ADDC as in Finish, with the sign known before the magnitude.
        const int32_t magnitude = q.magnitude;
        const int32_t dq = magnitude - (dqNegative & 32768);
        const int32_t sr = Select(dqNegative, p.se - (magnitude & kMask), p.se + magnitude);
        Update(static_cast<uint32_t>(i), y, dq, sr, sr + p.sez - p.se);
        return CodeOf<Bits>(i, negative);
    }

    // One code word (its low Bits bits) -> one 16-bit sample.
    int16_t Decode(uint32_t code) {
        code &= (1u << Bits) - 1;
        const Prediction p = predictor_.Predict();
        const int32_t y = StepSize();
        const int32_t out = Finish(code, y, p) * 4;
        return static_cast<int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
    }

private:
    // ADDB: the magnitude bits of DQ (15 at 40 kbit/s, else 14).
    static constexpr int32_t kMask = Bits == 5 ? 0x7FFF : 0x3FFF;

    // MIX: quantizer scale factor from the fast and slow factors.
    int32_t StepSize() const {
        const int32_t y = YL >> 6;
        const int32_t dif = YU - y;
        const int32_t al = AP >> 2;
        // The product's magnitude is truncated: negative products round up.
        const int32_t mixed = y + ((dif * al + (dif < 0 ? 63 : 0)) >> 6);
        return AP >= 256 ? YU : mixed;
    }

    // ADDB, ADDC, then the adaptation; returns the reconstructed signal SR.
    int32_t Finish(uint32_t code, int32_t y, const Prediction& p) {
        const int32_t dq = Reconstruct<Bits>(code, y);
        const int32_t sr = dq < 0 ? p.se - (dq & kMask) : p.se + dq;
        const int32_t dqsez = sr + p.sez - p.se;
        Update(code, y, dq, sr, dqsez);
        return sr;
    }

    // The adaptation of one sample, code being the code word or its interval.
    void Update(uint32_t code, int32_t y, int32_t dq, int32_t sr, int32_t dqsez) {
        const int32_t wi = Bits == 4 ? Rate<Bits>::kW[code] * 32 : Rate<Bits>::kW[code];
        const int32_t fi = Rate<Bits>::kF[code];
        const int32_t pk0 = dqsez < 0 ? 1 : 0;
        const int32_t mag = dq & 0x7FFF;

        // TRANS: transition detector.
        const int32_t ylint = YL >> 15;
        const int32_t ylfrac = (YL >> 10) & 31;
        const int32_t thr1 = (32 + ylfrac) << (ylint > 9 ? 9 : ylint);
        const int32_t thr2 = Select(-static_cast<int32_t>(ylint > 9), 31 << 10, thr1);
        const int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
        const bool tr = (TD != 0) & (mag > dqthr);

        // FUNCTW, FILTD, LIMB: fast scale factor; FILTE: slow scale factor.
        YU = Clamp(y + ((wi - y) >> 5), 544, 5120);
        YL = YL + YU + ((-YL) >> 6);

        int32_t a2p = 0;
        if (tr) {
            // TRIGB: tone transition, predictor reset.
            predictor_.Reset();
        } else {
            const int32_t a1 = predictor_.A1();
            const int32_t a2 = predictor_.A2();
            // UPA2, LIMC: second pole coefficient. The step of A1's sign term
            // is FA1 >> 5 limited to -256 ... 255; LIMC moves A2P by 128 towards
            // agreement of the last signs and limits it to +-12288.
            const int32_t pks1 = pk0 ^ PK0;
            const int32_t fa1 = pks1 != 0 ? a1 : -a1;
            const int32_t leaked = a2 - (a2 >> 7);
            const int32_t limited =
                Clamp(leaked + Clamp(fa1 >> 5, -256, 255) + ((pk0 ^ PK1) != 0 ? -128 : 128), -12288, 12288);
            a2p = dqsez != 0 ? limited : leaked;

            // UPA1, LIMD: first pole coefficient.
            const int32_t a1ul = 15360 - a2p;
            const int32_t a1step = dqsez == 0 ? 0 : (pks1 != 0 ? -192 : 192);
            const int32_t a1p = Clamp(a1 - (a1 >> 8) + a1step, -a1ul, a1ul);

            // UPB, XOR: the zero coefficients leak by 2^-8 (2^-9 at 40 kbit/s).
            predictor_.template Adapt<Bits == 5 ? 9 : 8>(dq, a2p, a1p);
        }

        // FLOATA of DQ and FLOATB of SR into the delay lines (-32768 and below
        // take the form of -0).
        const int32_t dq0 = FloatForm(mag) - (NegativeMask(dq) & 0x400);
        const int32_t srMag = sr < 0 ? -sr : sr;
        const int32_t sr0 = FloatForm(srMag & ~NegativeMask(sr + 32767)) - (NegativeMask(sr) & 0x400);
        predictor_.Delay(dq0, sr0);

        PK1 = PK0;
        PK0 = pk0;

        // TONE, TRIGB: tone detector.
        TD = static_cast<int32_t>(!tr & (a2p < -11776));

        // FUNCTF, FILTA, FILTB: short- and long-term averages of F.
        DMS = To16(DMS + ((fi - DMS) >> 5));
        DML = To16(DML + ((fi * 4 - DML) >> 7));

        // SUBTC, FILTC, TRIGA: speed control.
        const int32_t spread = DMS * 4 - DML;
        const bool fast = (y < 1536) | (TD == 1) | ((spread < 0 ? -spread : spread) >= (DML >> 3));
        const int32_t ap = AP + (((static_cast<int32_t>(fast) << 9) - AP) >> 4);
        AP = tr ? 256 : To16(ap);
    }

    Predictor predictor_;
    int32_t YL, YU, DMS, DML, AP, PK0, PK1, TD;
};

// Encodes n samples (whole packing groups) to packed bytes, least significant
// bit first; returns the bytes. The coder works on a local copy of the state:
// the byte stores may alias anything.
template <int Bits, class Predictor>
inline int32_t EncodeBuffer(CoderState& state, const int16_t* samples, int32_t n, uint8_t* out) {
    SampleCoder<Bits, Predictor> coder(state);
    uint8_t* p = out;
    if constexpr (Bits == 5) {
        // 40 kbit/s: the eight codes of a group gather in one word, stored
        // byte by byte (measured faster there, slower at the other rates).
        constexpr int32_t kBytes = GroupBytes(Bits);
        constexpr int32_t kCodes = kBytes * 8 / Bits;
        for (int32_t i = 0; n - i >= kCodes; i += kCodes) {
            uint64_t group = 0;
            for (int32_t k = 0; k < kCodes; ++k) group |= static_cast<uint64_t>(coder.Encode(samples[i + k])) << (k * Bits);
            for (int32_t b = 0; b < kBytes; ++b) *p++ = static_cast<uint8_t>(group >> (8 * b));
        }
    } else {
        uint32_t acc = 0;
        int32_t held = 0;
        for (int32_t i = 0; i < n; ++i) {
            acc |= coder.Encode(samples[i]) << held;
            held += Bits;
            if (held >= 8) {
                *p++ = static_cast<uint8_t>(acc);
                acc >>= 8;
                held -= 8;
            }
        }
    }
    coder.Save(state);
    return static_cast<int32_t>(p - out);
}

// Decodes n code words from packed bytes; returns n.
template <int Bits, class Predictor>
inline int32_t DecodeBuffer(CoderState& state, const uint8_t* in, int32_t n, int16_t* out) {
    SampleCoder<Bits, Predictor> coder(state);
    uint32_t acc = 0;
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (held < Bits) {
            acc |= static_cast<uint32_t>(*in++) << held;
            held += 8;
        }
        out[i] = coder.Decode(acc);
        acc >>= Bits;
        held -= Bits;
    }
    coder.Save(state);
    return n;
}

}  // namespace zv::core::g72x
