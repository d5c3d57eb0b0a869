// Microsoft ADPCM block encoder and decoder (format tag 2): the seven
// standard predictor pairs, 4-bit codes, one or two channels.
#pragma once

#include <array>
#include <cstdint>

namespace zv::core {

class MsAdpcmBlockCoder {
public:
    // Coder state of one channel.
    struct ChannelState {
        int16_t sample1 = 0;  // newest reconstructed sample
        int16_t sample2 = 0;  // the sample before it
        int32_t coef1 = 0;    // predictor coefficients, scaled by 64
        int32_t coef2 = 0;
        int32_t delta = 0;    // step size
    };

    // Block header bytes of each channel: predictor index, delta, sample1,
    // sample2.
    static constexpr int32_t kHeaderBytesPerChannel = 7;
    // Smallest step size after every update.
    static constexpr int32_t kMinDelta = 16;
    // Largest step size of the decoder: the largest adaptation factor (768)
    // times it still fits in 32 bits, so hostile blocks cannot overflow.
    static constexpr int32_t kMaxDecoderDelta = INT32_MAX / 768;
    // Largest step size the encoder carries into a block header (16 bits).
    static constexpr int32_t kMaxHeaderDelta = INT16_MAX;

    // Samples per channel in one block: 2 + (blockAlign - 7*channels)*2/channels.
    static int32_t SamplesPerBlock(int32_t blockAlign, int32_t channels);

    // Encodes SamplesPerBlock * channels interleaved samples into one block of
    // blockAlign bytes, always with predictor 0; the step sizes carry over
    // from block to block. Writes nothing when channels is not 1 or 2 or the
    // block align is below 7 * channels.
    void EncodeBlock(const int16_t* pcm, int32_t channels, int32_t blockAlign, uint8_t* block);
    // The same from little-endian PCM bytes at any alignment.
    void EncodeBlock(const uint8_t* pcm, int32_t channels, int32_t blockAlign, uint8_t* block);

    // Decodes one block of blockAlign bytes into interleaved samples; returns
    // the samples written (all channels), or -1 when channels is not 1 or 2
    // or blockAlign < 7 * channels.
    int32_t DecodeBlock(const uint8_t* block, int32_t channels, int32_t blockAlign, int16_t* out);
    // The same into little-endian PCM bytes at any alignment.
    int32_t DecodeBlock(const uint8_t* block, int32_t channels, int32_t blockAlign, uint8_t* out);

    const ChannelState& state(int32_t channel) const { return state_[channel]; }

private:
    std::array<ChannelState, 2> state_{};
};

}  // namespace zv::core
