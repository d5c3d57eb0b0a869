#include "core/gsm_decoder.h"

#include <array>
#include <cstddef>

namespace zv::core {

namespace {

// Bits of the coded log-area ratios LARc[1] ... LARc[8].
constexpr std::array<int, 8> kLarBits = {6, 6, 5, 5, 4, 4, 3, 3};
// Bits of Nc, bc, Mc and xmaxc, then of each of the 13 xMc of a sub-frame.
constexpr int kNcBits = 7, kBcBits = 2, kMcBits = 2, kXmaxcBits = 6, kXmcBits = 3;
// Bits of one frame.
constexpr uint32_t kFrameBits = 260;

// Decoding of the coded log-area ratios: the smallest code MIC, the offset
// B and the inverse slope INVA (1/A in Q15) of each ratio.
constexpr std::array<int16_t, 8> kMic = {-32, -32, -16, -16, -8, -8, -4, -4};
constexpr std::array<int16_t, 8> kB = {0, 0, 2048, -2560, 94, -1792, -341, -1144};
constexpr std::array<int16_t, 8> kInvA = {13107, 13107, 13107, 13107, 19223, 17476, 31454, 29708};

// APCM inverse quantization: normalized mantissa of the block amplitude by
// its 3-bit code (table 4.5).
constexpr std::array<int16_t, 8> kFac = {18431, 20479, 22527, 24575, 26623, 28671, 30719, 32767};

// Long-term gain by its 2-bit code (table 4.3b).
constexpr std::array<int16_t, 4> kQlb = {3277, 11469, 21299, 32767};

// Long-term lags outside this range repeat the last valid lag.
constexpr int16_t kMinLag = 40, kMaxLag = 120;

// De-emphasis filter coefficient (Q15).
constexpr int16_t kBeta = 28180;

// The four ranges of samples over which the short-term coefficients are
// interpolated between the previous frame's and this frame's.
struct Range {
    int begin, end;
};
constexpr std::array<Range, 4> kRanges = {{{0, 13}, {13, 27}, {27, 40}, {40, 160}}};

// The 16-bit arithmetic of the standard: saturating add and sub, and the
// rounded Q15 product mult_r (never called with both factors -32768 here:
// every first factor is a positive constant or a reflection coefficient of
// magnitude at most 32767).
inline int16_t Saturate(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }
inline int16_t Add(int32_t a, int32_t b) { return Saturate(a + b); }
inline int16_t Sub(int32_t a, int32_t b) { return Saturate(a - b); }
inline int16_t MultR(int32_t a, int32_t b) { return static_cast<int16_t>((a * b + 16384) >> 15); }

// Reads fields least significant bit first from a bit position on, a byte
// at a time and no byte beyond the last field's.
class BitReader {
public:
    BitReader(const uint8_t* bytes, uint32_t bit) : next_(bytes + bit / 8) {
        if (bit % 8 != 0) {
            held_ = 8 - static_cast<int>(bit % 8);
            acc_ = static_cast<uint32_t>(*next_++) >> (bit % 8);
        }
    }

    int16_t Take(int bits) {
        while (held_ < bits) {
            acc_ |= static_cast<uint32_t>(*next_++) << held_;
            held_ += 8;
        }
        const auto value = static_cast<int16_t>(acc_ & ((1u << bits) - 1));
        acc_ >>= bits;
        held_ -= bits;
        return value;
    }

private:
    const uint8_t* next_;
    uint32_t acc_ = 0;
    int held_ = 0;
};

// Decoding of the coded log-area ratios (LARc -> LARpp).
void DecodeLar(const int16_t* LARc, int16_t* LARpp) {
    for (size_t i = 0; i < 8; ++i) {
        int16_t temp = static_cast<int16_t>((LARc[i] + kMic[i]) * 1024);
        temp = Sub(temp, kB[i] * 2);
        temp = MultR(kInvA[i], temp);
        LARpp[i] = Add(temp, temp);
    }
}

// Interpolation of the log-area ratios over range r of the frame, from the
// previous frame's (prev) towards this frame's (cur).
int16_t Interpolate(size_t r, int16_t prev, int16_t cur) {
    switch (r) {
        case 0:
            return Add(Add(prev >> 2, cur >> 2), prev >> 1);
        case 1:
            return Add(prev >> 1, cur >> 1);
        case 2:
            return Add(Add(prev >> 2, cur >> 2), cur >> 1);
        default:
            return cur;
    }
}

// Computation of the reflection coefficient rp from an interpolated LARp.
int16_t ReflectionOf(int16_t LARp) {
    const int32_t magnitude = LARp == -32768 ? 32767 : (LARp < 0 ? -LARp : LARp);
    int16_t temp;
    if (magnitude < 11059) {
        temp = static_cast<int16_t>(magnitude * 2);
    } else if (magnitude < 20070) {
        temp = static_cast<int16_t>(magnitude + 11059);
    } else {
        temp = Add(magnitude >> 2, 26112);
    }
    return static_cast<int16_t>(LARp < 0 ? -temp : temp);
}

}  // namespace

void CGsmDecoder::Reset() {
    for (int16_t& d : dp_) d = 0;
    for (int16_t& l : LARpp_) l = 0;
    for (int16_t& v : v_) v = 0;
    nrp_ = kMinLag;
    msr_ = 0;
}

CGsmDecoder::Frame CGsmDecoder::Unpack(const uint8_t* block, uint32_t firstBit) {
    BitReader bits(block, firstBit);
    Frame f{};
    for (size_t i = 0; i < 8; ++i) f.LARc[i] = bits.Take(kLarBits[i]);
    for (int j = 0; j < 4; ++j) {
        f.Nc[j] = bits.Take(kNcBits);
        f.bc[j] = bits.Take(kBcBits);
        f.Mc[j] = bits.Take(kMcBits);
        f.xmaxc[j] = bits.Take(kXmaxcBits);
        for (int16_t& x : f.xMc[j]) x = bits.Take(kXmcBits);
    }
    return f;
}

void CGsmDecoder::DecodeBlock(const uint8_t* block, int16_t* samples) {
    DecodeFrame(Unpack(block, 0), samples);
    DecodeFrame(Unpack(block, kFrameBits), samples + kFrameSamples);
}

void CGsmDecoder::SynthesizeExcitation(const Frame& frame, int j, int16_t* wt) {
    // APCM inverse quantization: exponent and mantissa of the block
    // amplitude xmaxc.
    const int16_t xmaxc = frame.xmaxc[j];
    int16_t exp = xmaxc > 15 ? static_cast<int16_t>((xmaxc >> 3) - 1) : 0;
    int16_t mant = static_cast<int16_t>(xmaxc - (exp << 3));
    if (mant == 0) {
        exp = -4;
        mant = 7;
    } else {
        while (mant <= 7) {
            mant = static_cast<int16_t>(mant << 1 | 1);
            --exp;
        }
        mant = static_cast<int16_t>(mant - 8);
    }
    const int16_t temp1 = kFac[static_cast<size_t>(mant)];
    const int temp2 = 6 - exp;                          // 0 ... 10
    const int16_t temp3 = static_cast<int16_t>(temp2 > 0 ? 1 << (temp2 - 1) : 0);

    // RPE grid positioning: the 13 pulses at Mc, Mc + 3, ...; zeros between.
    int16_t erp[40] = {};
    for (int i = 0; i < 13; ++i) {
        const int16_t temp = MultR(temp1, ((frame.xMc[j][i] << 1) - 7) * 4096);
        erp[frame.Mc[j] + 3 * i] = static_cast<int16_t>(Add(temp, temp3) >> temp2);
    }

    // Long-term synthesis filtering: drp[k] = erp[k] + brp * drp[k - Nr].
    const int16_t nc = frame.Nc[j];
    const int16_t nr = nc < kMinLag || nc > kMaxLag ? nrp_ : nc;
    nrp_ = nr;
    const int16_t brp = kQlb[static_cast<size_t>(frame.bc[j])];
    int16_t* drp = dp_ + 120;
    for (int k = 0; k < 40; ++k) drp[k] = Add(erp[k], MultR(brp, drp[k - nr]));
    for (int k = 0; k < 40; ++k) wt[k] = drp[k];
    // The past moves back by one sub-frame.
    for (int k = 0; k < 120; ++k) dp_[k] = dp_[k + 40];
}

void CGsmDecoder::SynthesizeShortTerm(const int16_t* LARpp, const int16_t* wt, int16_t* sr) {
    // The filter memory in a local copy, which the stores to sr cannot alias.
    int16_t v[9];
    for (size_t i = 0; i < 9; ++i) v[i] = v_[i];
    for (size_t r = 0; r < kRanges.size(); ++r) {
        int16_t rrp[8];
        for (size_t i = 0; i < 8; ++i) rrp[i] = ReflectionOf(Interpolate(r, LARpp_[i], LARpp[i]));
        // Short-term synthesis filtering, the lattice from the eighth
        // coefficient down to the first.
        for (int k = kRanges[r].begin; k < kRanges[r].end; ++k) {
            int16_t sri = wt[k];
            for (int i = 7; i >= 0; --i) {
                sri = Sub(sri, MultR(rrp[i], v[i]));
                v[i + 1] = Add(v[i], MultR(rrp[i], sri));
            }
            v[0] = sri;
            sr[k] = sri;
        }
    }
    for (size_t i = 0; i < 9; ++i) v_[i] = v[i];
    for (size_t i = 0; i < 8; ++i) LARpp_[i] = LARpp[i];
}

void CGsmDecoder::DecodeFrame(const Frame& frame, int16_t* samples) {
    int16_t wt[160];
    for (int j = 0; j < 4; ++j) SynthesizeExcitation(frame, j, wt + 40 * j);
    int16_t LARpp[8];
    DecodeLar(frame.LARc, LARpp);
    int16_t sr[160];
    SynthesizeShortTerm(LARpp, wt, sr);
    // Post-processing: de-emphasis, then upscaling with the three lowest
    // bits cleared.
    for (size_t k = 0; k < kFrameSamples; ++k) {
        msr_ = Add(sr[k], MultR(msr_, kBeta));
        samples[k] = static_cast<int16_t>(Add(msr_, msr_) & ~7);
    }
}

}  // namespace zv::core
