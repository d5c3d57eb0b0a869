#include "core/ms_adpcm_block_coder.h"

#include <cstring>

namespace zv::core {

namespace {

// First predictor coefficient by predictor index (the standard pairs / 4).
constexpr std::array<int32_t, 7> kCoef1 = {64, 128, 0, 48, 60, 115, 98};
// Second predictor coefficient by predictor index.
constexpr std::array<int32_t, 7> kCoef2 = {0, -64, 0, 16, 0, -52, -58};
// Step size multiplier (in 1/256) by 4-bit code.
constexpr std::array<int32_t, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                 768, 614, 512, 409, 307, 230, 230, 230};

// Block layout, K = channels (1 or 2), 16-bit fields little-endian:
//   offset   size        field
//   0        K           predictor index of each channel (0..6)
//   K        2 x K       delta of each channel
//   3 x K    2 x K       sample1 of each channel
//   5 x K    2 x K       sample2 of each channel
//   7 x K    rest        4-bit codes, high nibble first; mono: consecutive
//                        samples, stereo: high nibble channel 0, low channel 1
using ChannelState = MsAdpcmBlockCoder::ChannelState;

int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void WriteLe16(uint8_t* p, int32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// PCM samples are 16-bit in host order (little-endian on the targets).
int32_t LoadSample(const uint8_t* pcm, int32_t index) {
    int16_t sample;
    std::memcpy(&sample, pcm + 2 * index, 2);
    return sample;
}

void StoreSample(uint8_t* pcm, int32_t index, int32_t value) {
    const auto sample = static_cast<int16_t>(value);
    std::memcpy(pcm + 2 * index, &sample, 2);
}

int32_t Saturate16(int32_t value) { return value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value); }

// Signed value of a 4-bit code: n for 0..7, n - 16 for 8..15.
int32_t CodeValue(int32_t code) { return (code ^ 8) - 8; }

// Decoder step update, bounded to kMinDelta..kMaxDecoderDelta as FFmpeg bounds it.
int32_t NextDelta(int32_t delta, int32_t code) {
    const int32_t next = (kAdaptation[code] * delta) >> 8;
    return next < MsAdpcmBlockCoder::kMinDelta
               ? MsAdpcmBlockCoder::kMinDelta
               : (next > MsAdpcmBlockCoder::kMaxDecoderDelta ? MsAdpcmBlockCoder::kMaxDecoderDelta : next);
}

// Decodes one code; with kPredictorZero the prediction (64 * sample1) / 64 is sample1.
template <bool kPredictorZero>
int32_t DecodeSample(ChannelState& s, int32_t code) {
    int32_t p = kPredictorZero ? s.sample1 : (s.sample1 * s.coef1 + s.sample2 * s.coef2) / 64;
    p += CodeValue(code) * s.delta;
    s.sample2 = s.sample1;
    s.sample1 = static_cast<int16_t>(Saturate16(p));
    s.delta = NextDelta(s.delta, code);
    return s.sample1;
}

template <bool kPredictorZero>
void DecodeMonoCodes(ChannelState& state, const uint8_t* codes, int32_t count, uint8_t* out) {
    ChannelState s = state;
    for (int32_t i = 0; i < count; ++i) {
        StoreSample(out, 2 * i, DecodeSample<kPredictorZero>(s, codes[i] >> 4));
        StoreSample(out, 2 * i + 1, DecodeSample<kPredictorZero>(s, codes[i] & 15));
    }
    state = s;
}

template <bool kPredictorZero>
void DecodeStereoCodes(ChannelState& left, ChannelState& right, const uint8_t* codes, int32_t count, uint8_t* out) {
    ChannelState l = left;
    ChannelState r = right;
    for (int32_t i = 0; i < count; ++i) {
        StoreSample(out, 2 * i, DecodeSample<kPredictorZero>(l, codes[i] >> 4));
        StoreSample(out, 2 * i + 1, DecodeSample<kPredictorZero>(r, codes[i] & 15));
    }
    left = l;
    right = r;
}

// Encoder channel with predictor 0, whose prediction is sample1. Its step
// size stays within 16..32767: a block starts with at most 32767, and a step
// size only grows when |e| >= 3.5 x delta, which |e| <= 65535 bounds to a
// result of at most 26214; so no product below overflows.
struct EncoderChannel {
    int32_t sample1;
    int32_t delta;

    // The code of x: q = (e + bias) / delta limited to -8..7, where e = x - sample1
    // and bias = +-delta / 2 with the sign of e. Unless limited, q x delta is
    // the dividend less the remainder, which the division yields with q.
    int32_t Encode(int32_t x) {
        const int32_t e = x - sample1;
        const int32_t sign = -static_cast<int32_t>(e < 0);  // 0 or -1, without a branch on the data
        const int32_t bias = ((delta >> 1) ^ sign) - sign;
        const int32_t t = e + bias;
        int32_t q = t / delta;
        int32_t step = t - t % delta;
        if (q > 7) {
            q = 7;
            step = 7 * delta;
        }
        if (q < -8) {
            q = -8;
            step = -8 * delta;
        }
        sample1 = Saturate16(sample1 + step);
        const int32_t code = q & 15;
        const int32_t next = (kAdaptation[code] * delta) >> 8;
        delta = next < MsAdpcmBlockCoder::kMinDelta ? MsAdpcmBlockCoder::kMinDelta : next;
        return code;
    }
};

void EncodeMonoCodes(ChannelState& state, const uint8_t* pcm, int32_t count, uint8_t* codes) {
    EncoderChannel c{state.sample1, state.delta};
    int32_t previous = state.sample1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t high = c.Encode(LoadSample(pcm, 2 * i));
        previous = c.sample1;
        codes[i] = static_cast<uint8_t>((high << 4) | c.Encode(LoadSample(pcm, 2 * i + 1)));
    }
    state.sample2 = static_cast<int16_t>(count > 0 ? previous : state.sample2);
    state.sample1 = static_cast<int16_t>(c.sample1);
    state.delta = c.delta;
}

void EncodeStereoCodes(ChannelState& left, ChannelState& right, const uint8_t* pcm, int32_t count, uint8_t* codes) {
    EncoderChannel l{left.sample1, left.delta};
    EncoderChannel r{right.sample1, right.delta};
    int32_t previousLeft = left.sample1;
    int32_t previousRight = right.sample1;
    for (int32_t i = 0; i < count; ++i) {
        previousLeft = l.sample1;
        previousRight = r.sample1;
        const int32_t high = l.Encode(LoadSample(pcm, 2 * i));
        codes[i] = static_cast<uint8_t>((high << 4) | r.Encode(LoadSample(pcm, 2 * i + 1)));
    }
    if (count > 0) {
        left.sample2 = static_cast<int16_t>(previousLeft);
        right.sample2 = static_cast<int16_t>(previousRight);
    }
    left.sample1 = static_cast<int16_t>(l.sample1);
    left.delta = l.delta;
    right.sample1 = static_cast<int16_t>(r.sample1);
    right.delta = r.delta;
}

bool ValidShape(int32_t channels, int32_t blockAlign) {
    return (channels == 1 || channels == 2) && blockAlign >= MsAdpcmBlockCoder::kHeaderBytesPerChannel * channels;
}

}  // namespace

int32_t MsAdpcmBlockCoder::SamplesPerBlock(int32_t blockAlign, int32_t channels) {
    return 2 + (blockAlign - kHeaderBytesPerChannel * channels) * 2 / channels;
}

void MsAdpcmBlockCoder::EncodeBlock(const int16_t* pcm, int32_t channels, int32_t blockAlign, uint8_t* block) {
    EncodeBlock(reinterpret_cast<const uint8_t*>(pcm), channels, blockAlign, block);
}

void MsAdpcmBlockCoder::EncodeBlock(const uint8_t* pcm, int32_t channels, int32_t blockAlign, uint8_t* block) {
    if (!ValidShape(channels, blockAlign)) return;
    for (int32_t c = 0; c < channels; ++c) {
        ChannelState& s = state_[c];
        block[c] = 0;
        s.coef1 = kCoef1[0];
        s.coef2 = kCoef2[0];
        // The step size must fit the 16-bit header field; only a preceding
        // decode of a hostile block can leave it larger.
        s.delta = s.delta < kMinDelta ? kMinDelta : (s.delta > kMaxHeaderDelta ? kMaxHeaderDelta : s.delta);
        WriteLe16(block + channels + 2 * c, s.delta);
        s.sample2 = static_cast<int16_t>(LoadSample(pcm, c));
        s.sample1 = static_cast<int16_t>(LoadSample(pcm, channels + c));
        WriteLe16(block + 3 * channels + 2 * c, s.sample1);
        WriteLe16(block + 5 * channels + 2 * c, s.sample2);
    }
    const int32_t dataBytes = blockAlign - kHeaderBytesPerChannel * channels;
    const uint8_t* samples = pcm + 2 * 2 * channels;
    uint8_t* codes = block + kHeaderBytesPerChannel * channels;
    if (channels == 1) {
        EncodeMonoCodes(state_[0], samples, dataBytes, codes);
    } else {
        EncodeStereoCodes(state_[0], state_[1], samples, dataBytes, codes);
    }
}

int32_t MsAdpcmBlockCoder::DecodeBlock(const uint8_t* block, int32_t channels, int32_t blockAlign, int16_t* out) {
    return DecodeBlock(block, channels, blockAlign, reinterpret_cast<uint8_t*>(out));
}

int32_t MsAdpcmBlockCoder::DecodeBlock(const uint8_t* block, int32_t channels, int32_t blockAlign, uint8_t* out) {
    if (!ValidShape(channels, blockAlign)) return -1;
    state_[1].coef1 = kCoef1[0];
    state_[1].coef2 = kCoef2[0];
    for (int32_t c = 0; c < channels; ++c) {
        ChannelState& s = state_[c];
        const int32_t predictor = block[c] > 6 ? 6 : block[c];
        s.coef1 = kCoef1[predictor];
        s.coef2 = kCoef2[predictor];
        s.delta = ReadLe16(block + channels + 2 * c);
        s.sample1 = ReadLe16(block + 3 * channels + 2 * c);
        s.sample2 = ReadLe16(block + 5 * channels + 2 * c);
        StoreSample(out, c, s.sample2);
        StoreSample(out, channels + c, s.sample1);
    }
    const int32_t dataBytes = blockAlign - kHeaderBytesPerChannel * channels;
    const uint8_t* codes = block + kHeaderBytesPerChannel * channels;
    uint8_t* samples = out + 2 * 2 * channels;
    if (channels == 1) {
        if (block[0] == 0) {
            DecodeMonoCodes<true>(state_[0], codes, dataBytes, samples);
        } else {
            DecodeMonoCodes<false>(state_[0], codes, dataBytes, samples);
        }
    } else if (block[0] == 0 && block[1] == 0) {
        DecodeStereoCodes<true>(state_[0], state_[1], codes, dataBytes, samples);
    } else {
        DecodeStereoCodes<false>(state_[0], state_[1], codes, dataBytes, samples);
    }
    return 2 * channels + 2 * dataBytes;
}

}  // namespace zv::core
