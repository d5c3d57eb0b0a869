#include "core/ima_adpcm_block_coder.h"

#include <algorithm>

namespace zv::core {

namespace {

// Quantiser step size for each of the 89 step indices.
constexpr std::array<int32_t, 89> kStepTable = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step index change for the code's magnitude bits (code AND 7).
constexpr std::array<int32_t, 8> kIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int32_t kMaxStepIndex = 88;

// The standard shift-and-add reconstruction of a code's magnitude bits:
// step/8 + (bit 2) step + (bit 1) step/2 + (bit 0) step/4.
constexpr int32_t ShiftAndAdd(int32_t step, uint32_t code) {
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    return diff;
}

constexpr std::array<std::array<int32_t, 8>, 89> MakeDiffTable() {
    std::array<std::array<int32_t, 8>, 89> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        for (uint32_t c = 0; c < 8; ++c) table[i][c] = ShiftAndAdd(kStepTable[i], c);
    }
    return table;
}

constexpr std::array<std::array<uint8_t, 8>, 89> MakeNextIndexTable() {
    std::array<std::array<uint8_t, 8>, 89> table{};
    for (int32_t i = 0; i < 89; ++i) {
        for (int32_t c = 0; c < 8; ++c) {
            const int32_t next = i + kIndexTable[c];
            table[i][c] = static_cast<uint8_t>(next < 0 ? 0 : (next > kMaxStepIndex ? kMaxStepIndex : next));
        }
    }
    return table;
}

// Difference magnitude for each step index and code AND 7.
constexpr auto kDiffTable = MakeDiffTable();
// Step index that follows each step index and code AND 7.
constexpr auto kNextIndex = MakeNextIndexTable();
constexpr int32_t kHeaderBytes = 4;  // per channel
constexpr int32_t kGroupBytes = 4;   // per channel: 8 codes
constexpr int32_t kGroupSamples = 8;

// One channel's predictor and step index.
struct Channel {
    int32_t predictor;
    int32_t index;

    // (code + 1/2) * step / 4 by shift and add, from the tables. The sign
    // bit is applied without a branch: it is as good as random.
    int16_t Decode(uint32_t code) {
        const int32_t negative = -static_cast<int32_t>((code >> 3) & 1);
        const int32_t diff = (kDiffTable[index][code & 7] ^ negative) - negative;
        predictor = std::clamp(predictor + diff, -32768, 32767);
        index = kNextIndex[index][code & 7];
        return static_cast<int16_t>(predictor);
    }

    // The sign and each magnitude bit by comparison, without branches.
    uint32_t Encode(int32_t sample) {
        const int32_t delta = sample - predictor;
        int32_t diff = delta < 0 ? -delta : delta;
        int32_t step = kStepTable[index];
        uint32_t code = delta < 0 ? 8 : 0;
        for (uint32_t bit = 4; bit > 1; bit >>= 1, step >>= 1) {
            const bool set = diff >= step;
            code |= set ? bit : 0;
            diff -= set ? step : 0;
        }
        code |= diff >= step ? 1 : 0;
        Decode(code);
        return code;
    }
};

}  // namespace

int32_t ImaAdpcmBlockCoder::SamplesPerBlock(int32_t blockAlign, int32_t channels) {
    const int32_t header = kHeaderBytes * channels;
    if (blockAlign < header) return 0;
    // Bytes short of a group for every channel do not count: in mono, 256 and 259 bytes both give
    // 1 + 8 * 63 = 505.
    return 1 + kGroupSamples * ((blockAlign - header) / (kGroupBytes * channels));
}

int32_t ImaAdpcmBlockCoder::DecodeBlock(const uint8_t* block, int32_t length, int32_t channels,
                                        int32_t samplesPerBlock, int16_t* out) {
    const int32_t frames = std::min(SamplesPerBlock(length, channels), samplesPerBlock);
    if (frames <= 0) return 0;
    for (int32_t c = 0; c < channels; ++c) {
        const uint8_t* head = block + kHeaderBytes * c;
        // An index out of range restarts at 0, as SoX does.
        Channel state{static_cast<int16_t>(head[0] | (head[1] << 8)), head[2] > kMaxStepIndex ? 0 : head[2]};
        int16_t* o = out + c;
        *o = static_cast<int16_t>(state.predictor);
        const uint8_t* group = block + kHeaderBytes * channels + kGroupBytes * c;
        for (int32_t i = 1; i < frames; group += kGroupBytes * channels) {
            for (int32_t b = 0; b < kGroupBytes && i < frames; ++b) {
                o += channels;
                *o = state.Decode(group[b] & 0x0F);
                // samplesPerBlock may end the output in the middle of a byte, so the limit is
                // tested between the two nibbles as well.
                if (++i == frames) break;
                o += channels;
                *o = state.Decode(group[b] >> 4);
                ++i;
            }
        }
    }
    return frames;
}

int32_t ImaAdpcmBlockCoder::EncodeBlock(const int16_t* in, int32_t frames, int32_t channels, uint8_t* out) {
    // The first frame travels in the header; the rest round up to whole groups, so 1 frame needs
    // none, 9 need one and 10 need two.
    const int32_t groups = (frames - 1 + kGroupSamples - 1) / kGroupSamples;
    const int32_t bytes = kHeaderBytes * channels * (1 + groups);
    // The codes are ORed in below, so their bytes must start at 0; this also clears the reserved
    // header byte.
    std::fill(out, out + bytes, 0);
    for (int32_t c = 0; c < channels; ++c) {
        Channel state{in[c], stepIndex_[c]};
        uint8_t* head = out + kHeaderBytes * c;
        head[0] = static_cast<uint8_t>(in[c] & 0xFF);
        head[1] = static_cast<uint8_t>((in[c] >> 8) & 0xFF);
        head[2] = static_cast<uint8_t>(state.index);
        const int16_t* s = in + c;
        uint8_t* group = out + kHeaderBytes * channels + kGroupBytes * c;
        for (int32_t i = 1; i < frames; ++i) {
            s += channels;
            const uint32_t code = state.Encode(*s);
            const int32_t k = (i - 1) % kGroupSamples;
            group[k / 2] = static_cast<uint8_t>(group[k / 2] | (code << ((k & 1) * 4)));
            if (k == kGroupSamples - 1) group += kGroupBytes * channels;
        }
        stepIndex_[c] = state.index;
    }
    return bytes;
}

}  // namespace zv::core
