// The plain scalar G.726 coder: the predictor's blocks on arrays, as G.726
// writes them, one coefficient and one delay element at a time.
#include "core/g72x_coder.h"
#include "core/g72x_kernels.h"

namespace zv::core::g72x {

namespace {

// FMULT: the product of a coefficient an (An >> 2, 14 bits) and a value srn
// in floating form, as a 16-bit magnitude with the sign of the product.
int32_t Fmult(int32_t an, int32_t srn) {
    const int32_t anmag = an >= 0 ? an : (-an) & 0x1FFF;
    const int32_t anexp = Q(anmag);
    const int32_t anmant = anmag == 0 ? 32 : (anmag << 6) >> anexp;
    const int32_t srnexp = (srn >> 6) & 15;
    const int32_t srnmant = srn & 63;
    const int32_t wanexp = anexp + srnexp;
    const int32_t wanmant = (anmant * srnmant + 48) >> 4;
    const int32_t wanmag =
        (wanexp <= 26 ? (wanmant << 7) >> (26 - wanexp) : (wanmant << 7) << (wanexp - 26)) & 0x7FFF;
    return (an < 0) != (srn < 0) ? -wanmag : wanmag;
}

// The predictor on the state's own arrays.
class ScalarPredictor {
public:
    explicit ScalarPredictor(const CoderState& s) : s_(s) {}

    void Save(CoderState& s) const {
        for (int i = 0; i < 6; ++i) {
            s.B[i] = s_.B[i];
            s.DQ[i] = s_.DQ[i];
        }
        for (int i = 0; i < 2; ++i) {
            s.A[i] = s_.A[i];
            s.SR[i] = s_.SR[i];
        }
    }

    // FMULT, ACCUM: the zero section's six products, then the two poles'.
    Prediction Predict() const {
        int32_t sezi = 0;
        for (int i = 0; i < 6; ++i) sezi += Fmult(s_.B[i] >> 2, s_.DQ[i]);
        const int32_t sei = sezi + Fmult(s_.A[1] >> 2, s_.SR[1]) + Fmult(s_.A[0] >> 2, s_.SR[0]);
        return {sei >> 1, sezi >> 1};
    }

    int32_t A1() const { return s_.A[0]; }
    int32_t A2() const { return s_.A[1]; }

    void Reset() {
        for (int16_t& b : s_.B) b = 0;
        s_.A[0] = s_.A[1] = 0;
    }

    // UPB, XOR: each zero coefficient, less its leak, moves by 128 towards
    // the sign agreement of DQ with its past DQ (not at all when DQ is 0);
    // 16-bit arithmetic wraps.
    template <int Leak>
    void Adapt(int32_t dq, int32_t a2p, int32_t a1p) {
        const int32_t dqs = To16(dq);
        const bool moves = (dq & 0x7FFF) != 0;
        for (int i = 0; i < 6; ++i) {
            const int32_t ugb = !moves ? 0 : ((dqs ^ s_.DQ[i]) < 0 ? -128 : 128);
            s_.B[i] = To16(s_.B[i] - (s_.B[i] >> Leak) + ugb);
        }
        s_.A[1] = To16(a2p);
        s_.A[0] = To16(a1p);
    }

    // DELAY: the newest DQ and SR in front, the oldest dropped.
    void Delay(int32_t dq0, int32_t sr0) {
        for (int i = 5; i > 0; --i) s_.DQ[i] = s_.DQ[i - 1];
        s_.DQ[0] = To16(dq0);
        s_.SR[1] = s_.SR[0];
        s_.SR[0] = To16(sr0);
    }

private:
    CoderState s_;
};

template <int Bits>
int32_t EncodeScalar(CoderState& state, const int16_t* samples, int32_t n, uint8_t* out) {
    return EncodeBuffer<Bits, ScalarPredictor>(state, samples, n, out);
}

template <int Bits>
int32_t DecodeScalar(CoderState& state, const uint8_t* in, int32_t n, int16_t* out) {
    return DecodeBuffer<Bits, ScalarPredictor>(state, in, n, out);
}

bool Always() { return true; }

}  // namespace

const Kernel kScalarKernel = {"scalar",
                              Always,
                              {EncodeScalar<2>, EncodeScalar<3>, EncodeScalar<4>, EncodeScalar<5>},
                              {DecodeScalar<2>, DecodeScalar<3>, DecodeScalar<4>, DecodeScalar<5>}};

}  // namespace zv::core::g72x
