#include "core/g72x_state.h"

#include <array>
#include <cstddef>

#include "core/g711.h"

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
// RECONST log magnitudes by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kDqln40 =
    Mirror<16>({-2048, -66, 28, 104, 169, 224, 274, 318, 358, 395, 429, 459, 488, 514, 539, 566});
// FUNCTW multipliers by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kW40 = Mirror<16>(
    {448, 448, 768, 1248, 1280, 1312, 1856, 3200, 4512, 5728, 7008, 8960, 11456, 14080, 16928, 22272});
// FUNCTF speed control inputs by code, 40 kbit/s.
static constexpr std::array<int16_t, 32> kF40 =
    Mirror<16>({0, 0, 0, 0, 0, 512, 512, 512, 512, 512, 1024, 1536, 2048, 2560, 3072, 3072});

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

// The floating form of -0: exponent 0, mantissa 32, sign set (0xFC20).
constexpr int16_t kNegativeZero = static_cast<int16_t>(0x20 - 0x400);

// Q(x) for 0 <= x < 2^30 without the cap: how many of 1, 2, 4, ... are <= x.
inline int32_t BitLength(int32_t x) { return 31 - __builtin_clz((static_cast<uint32_t>(x) << 1) | 1u); }

// Q(x): 0 below 1, else the number of significant bits of x, at most 15.
inline int32_t Q(int32_t x) {
    const int32_t bits = x < 1 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(x));
    return bits < 15 ? bits : 15;
}

// FMULT: a 16-bit coefficient times a value in floating form.
inline int32_t Fmult(int32_t an, int32_t srn) {
    const int32_t anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int32_t anexp = BitLength(anmag) - 6;
    // Six-bit mantissa of the magnitude; 32 for a magnitude of 0.
    const int32_t anmant = anmag == 0 ? 32 : (anmag << 6) >> (anexp + 6);
    const int32_t wanexp = anexp + ((srn >> 6) & 15) - 13;
    const int32_t wanmant = (anmant * (srn & 63) + 48) >> 4;
    const int32_t left = (wanmant << (wanexp < 0 ? 0 : wanexp)) & 0x7FFF;
    const int32_t right = wanmant >> (wanexp < 0 ? -wanexp : 0);
    const int32_t product = wanexp >= 0 ? left : right;
    return (an ^ srn) < 0 ? -product : product;
}

// Floating form (FLOATA, FLOATB) of a magnitude m > 0, negative when asked.
inline int32_t FloatForm(int32_t m, bool negative) {
    const int32_t exp = Q(m);
    return (exp << 6) + ((m << 6) >> exp) - (negative ? 0x400 : 0);
}

struct Prediction {
    int32_t se;   // signal estimate
    int32_t sez;  // estimate of the zero section
};

// FMULT, ACCUM: the sixth-order zero and second-order pole predictor.
inline Prediction Predict(const Coder& c) {
    int32_t sezi = 0;
    for (int i = 0; i < 6; ++i) sezi += Fmult(c.B[i] >> 2, c.DQ[i]);
    const int32_t sei = sezi + Fmult(c.A[1] >> 2, c.SR[1]) + Fmult(c.A[0] >> 2, c.SR[0]);
    return {sei >> 1, sezi >> 1};
}

// MIX: quantizer scale factor from the fast and slow factors.
inline int32_t StepSize(const Coder& c) {
    if (c.AP >= 256) return c.YU;
    const int32_t y = c.YL >> 6;
    const int32_t dif = c.YU - y;
    const int32_t al = c.AP >> 2;
    return y + ((dif * al + (dif < 0 ? 63 : 0)) >> 6);
}

// LOG, SUBTB, QUAN: code word of the difference d at scale factor y.
template <int Bits>
inline uint32_t Quantize(int32_t d, int32_t y) {
    constexpr int32_t kTop = 2 * static_cast<int32_t>(Rate<Bits>::kQuan.size()) + 1;
    const int32_t dqm = d < 0 ? -d : d;
    const int32_t exp = Q(dqm >> 1);
    const int32_t mant = ((dqm << 7) >> exp) & 127;
    const int32_t dln = (exp << 7) + mant - (y >> 2);
    int32_t i = 0;
    for (const int16_t level : Rate<Bits>::kQuan) i += dln >= level ? 1 : 0;
    if (d < 0) return static_cast<uint32_t>(kTop - i);
    // The innermost positive interval takes the all-ones code, except at
    // 16 kbit/s where that code (3) would be negative and 0 is used instead.
    if (i == 0) return Bits == 2 ? 0u : static_cast<uint32_t>(kTop);
    return static_cast<uint32_t>(i);
}

// RECONST, ADDA, ANTILOG: quantized difference of a code word, with the sign
// carried as an offset of -32768.
template <int Bits>
inline int32_t Reconstruct(uint32_t code, int32_t y) {
    const int32_t signOffset = (code >> (Bits - 1)) != 0 ? 32768 : 0;
    const int32_t dql = Rate<Bits>::kDqln[code] + (y >> 2);
    const int32_t clamped = dql < 0 ? 0 : dql;
    const int32_t dex = (clamped >> 7) & 15;
    const int32_t dqt = 128 + (clamped & 127);
    const int32_t magnitude = dql < 0 ? 0 : (dqt << 7) >> (14 - dex);
    return magnitude - signOffset;
}

// The adaptation of one sample (TRANS, FUNCTW, FILTD, LIMB, FILTE, UPA2, LIMC,
// UPA1, LIMD, UPB, FLOATA, FLOATB, TONE, TRIGB, FILTA, FILTB, SUBTC, FILTC, TRIGA).
template <int Bits>
inline void Update(Coder& c, uint32_t code, int32_t y, int32_t dq, int32_t sr, int32_t dqsez) {
    const int32_t wi = Bits == 4 ? Rate<Bits>::kW[code] * 32 : Rate<Bits>::kW[code];
    const int32_t fi = Rate<Bits>::kF[code];
    const int32_t pk0 = dqsez < 0 ? 1 : 0;
    const int32_t mag = dq & 0x7FFF;

    // TRANS: transition detector.
    const int32_t ylint = c.YL >> 15;
    const int32_t ylfrac = (c.YL >> 10) & 31;
    const int32_t thr2 = ylint > 9 ? 31 << 10 : (32 + ylfrac) << ylint;
    const int32_t dqthr = (thr2 + (thr2 >> 1)) >> 1;
    const bool tr = c.TD != 0 && mag > dqthr;

    // FUNCTW, FILTD, LIMB: fast scale factor; FILTE: slow scale factor.
    int32_t yu = y + ((wi - y) >> 5);
    yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
    c.YU = static_cast<int16_t>(yu);
    c.YL = c.YL + yu + ((-c.YL) >> 6);

    int32_t a2p = 0;
    if (tr) {
        // Tone transition: predictor reset.
        c.A[0] = c.A[1] = 0;
        for (int16_t& b : c.B) b = 0;
    } else {
        // UPA2, LIMC: second pole coefficient.
        const int32_t pks1 = pk0 ^ c.PK[0];
        a2p = c.A[1] - (c.A[1] >> 7);
        if (dqsez != 0) {
            const int32_t fa1 = pks1 != 0 ? c.A[0] : -c.A[0];
            a2p += fa1 < -8191 ? -256 : (fa1 > 8191 ? 255 : fa1 >> 5);
            if ((pk0 ^ c.PK[1]) != 0) {
                a2p = a2p <= -12160 ? -12288 : (a2p >= 12416 ? 12288 : a2p - 128);
            } else {
                a2p = a2p <= -12416 ? -12288 : (a2p >= 12160 ? 12288 : a2p + 128);
            }
        }
        c.A[1] = To16(a2p);

        // UPA1, LIMD: first pole coefficient.
        int32_t a1 = c.A[0] - (c.A[0] >> 8);
        if (dqsez != 0) a1 += pks1 != 0 ? -192 : 192;
        const int32_t a1ul = 15360 - a2p;
        a1 = a1 < -a1ul ? -a1ul : (a1 > a1ul ? a1ul : a1);
        c.A[0] = To16(a1);

        // UPB, XOR: zero coefficients.
        constexpr int kLeak = Bits == 5 ? 9 : 8;
        for (int i = 0; i < 6; ++i) {
            const int32_t step = mag == 0 ? 0 : ((dq ^ c.DQ[i]) >= 0 ? 128 : -128);
            c.B[i] = To16(c.B[i] - (c.B[i] >> kLeak) + step);
        }
    }

    // Delay line of quantized differences; FLOATA.
    for (int i = 5; i > 0; --i) c.DQ[i] = c.DQ[i - 1];
    c.DQ[0] = mag == 0 ? (dq >= 0 ? int16_t{32} : kNegativeZero) : To16(FloatForm(mag, dq < 0));

    // FLOATB: reconstructed signal.
    c.SR[1] = c.SR[0];
    if (sr == 0) {
        c.SR[0] = 32;
    } else if (sr > 0) {
        c.SR[0] = To16(FloatForm(sr, false));
    } else {
        c.SR[0] = sr > -32768 ? To16(FloatForm(-sr, true)) : kNegativeZero;
    }

    c.PK[1] = c.PK[0];
    c.PK[0] = static_cast<int16_t>(pk0);

    // TONE, TRIGB: tone detector.
    c.TD = (!tr && a2p < -11776) ? 1 : 0;

    // FILTA, FILTB: short- and long-term averages of F.
    c.DMS = To16(c.DMS + ((fi - c.DMS) >> 5));
    c.DML = To16(c.DML + ((fi * 4 - c.DML) >> 7));

    // SUBTC, FILTC, TRIGA: speed control.
    if (tr) {
        c.AP = 256;
    } else {
        const int32_t spread = c.DMS * 4 - c.DML;
        const bool fast = y < 1536 || c.TD == 1 || (spread < 0 ? -spread : spread) >= (c.DML >> 3);
        c.AP = To16(c.AP + (fast ? (512 - c.AP) >> 4 : (-c.AP) >> 4));
    }
}

// ADDB, ADDC, then the adaptation; returns the reconstructed signal SR.
template <int Bits>
inline int32_t Finish(Coder& c, uint32_t code, int32_t y, const Prediction& p) {
    constexpr int32_t kMask = Bits == 5 ? 0x7FFF : 0x3FFF;
    const int32_t dq = Reconstruct<Bits>(code, y);
    const int32_t sr = dq < 0 ? p.se - (dq & kMask) : p.se + dq;
    const int32_t dqsez = sr + p.sez - p.se;
    Update<Bits>(c, code, y, dq, sr, dqsez);
    return sr;
}

// One 16-bit sample -> one code word.
template <int Bits>
inline uint32_t EncodeSample(Coder& c, int32_t sample) {
    const Prediction p = Predict(c);
    const int32_t y = StepSize(c);
    const int32_t d = (sample >> 2) - p.se;  // SUBTA on the 14-bit input
    const uint32_t code = Quantize<Bits>(d, y);
    Finish<Bits>(c, code, y, p);
    return code;
}

// One code word -> one 16-bit sample.
template <int Bits>
inline int16_t DecodeSample(Coder& c, uint32_t code) {
    code &= (1u << Bits) - 1;
    const Prediction p = Predict(c);
    const int32_t y = StepSize(c);
    const int32_t out = Finish<Bits>(c, code, y, p) * 4;
    return static_cast<int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
}

// Encodes n samples (whole packing groups) to packed bytes; returns the bytes.
// The coder works on a local copy: the byte stores may alias anything.
template <int Bits>
int32_t EncodeRun(Coder& state, const int16_t* samples, int32_t n, uint8_t* out) {
    Coder c = state;
    uint32_t acc = 0;
    int32_t held = 0;
    uint8_t* p = out;
    for (int32_t i = 0; i < n; ++i) {
        acc |= EncodeSample<Bits>(c, samples[i]) << held;
        held += Bits;
        if (held >= 8) {
            *p++ = static_cast<uint8_t>(acc);
            acc >>= 8;
            held -= 8;
        }
    }
    state = c;
    return static_cast<int32_t>(p - out);
}

// Decodes n code words from packed bytes; returns n.
template <int Bits>
int32_t DecodeRun(Coder& state, const uint8_t* in, int32_t n, int16_t* out) {
    Coder c = state;
    uint32_t acc = 0;
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (held < Bits) {
            acc |= static_cast<uint32_t>(*in++) << held;
            held += 8;
        }
        out[i] = DecodeSample<Bits>(c, acc);
        acc >>= Bits;
        held -= Bits;
    }
    state = c;
    return n;
}

struct Variant {
    int32_t codeBits;
    int32_t groupBytes;
};

// Code bits and packing group bytes of the five variants.
static constexpr std::array<Variant, 5> kVariants = {{{2, 1}, {3, 3}, {4, 1}, {5, 5}, {8, 1}}};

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
    const int32_t n = WholeGroups(count);
    switch (codeBits_) {
        case 2:
            return EncodeRun<2>(coder_, samples, n, out);
        case 3:
            return EncodeRun<3>(coder_, samples, n, out);
        case 4:
            return EncodeRun<4>(coder_, samples, n, out);
        case 5:
            return EncodeRun<5>(coder_, samples, n, out);
        default:
            LinearToMuLaw(samples, n, out);
            return n;
    }
}

int32_t g72x_state::DecodeBuffer(const uint8_t* in, int32_t bytes, int16_t* out) {
    if (in == nullptr || out == nullptr || codeBits_ == 0) return 0;
    const int32_t n = CodesIn(bytes);
    switch (codeBits_) {
        case 2:
            return DecodeRun<2>(coder_, in, n, out);
        case 3:
            return DecodeRun<3>(coder_, in, n, out);
        case 4:
            return DecodeRun<4>(coder_, in, n, out);
        case 5:
            return DecodeRun<5>(coder_, in, n, out);
        default:
            MuLawToLinear(in, n, out);
            return n;
    }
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
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>((in[i] - 128) * 256);
}

void g72x_state::Pcm16To8(const int16_t* in, uint8_t* out, int32_t count) {
    if (in == nullptr || out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((in[i] + 32768) >> 8);
}

}  // namespace zv::core
