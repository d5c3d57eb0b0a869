// The G.72x engine: ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2- to
// 5-bit code words packed least significant bit first) and G.711 (8-bit
// codes) between 16-bit linear PCM and bytes.
#pragma once

#include <cstdint>

#include "zidovave/zidovave.h"

namespace zv::core {

// One coder of one stream in one direction; owns no memory.
class g72x_state final : public IOrnG72X {
public:
    // G.726 coder state, named after the quantities of G.726 clause 4.
    struct Coder {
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

    g72x_state() = default;

    bool Init(int32_t codeBits) override;
    int32_t EncodeBuffer(const int16_t* samples, int32_t count, uint8_t* out) override;
    int32_t DecodeBuffer(const uint8_t* in, int32_t bytes, int16_t* out) override;
    int32_t GetBufferSize(int32_t* count, bool isSamples) override;
    void ReorderCodes(int32_t codeBits, uint8_t* buffer, int32_t bytes) override;
    void Pcm8To16(const uint8_t* in, int16_t* out, int32_t count) override;
    void Pcm16To8(const int16_t* in, uint8_t* out, int32_t count) override;
    int32_t DecodeLawBuffer(const uint8_t* in, int32_t bytes, int16_t* out, bool alaw) override;
    // Encodes to G.711 bytes (A-law when alaw, else mu-law); returns bytes written.
    int32_t EncodeLawBuffer(const int16_t* samples, int32_t count, uint8_t* out, bool alaw);

private:
    // Code words in whole packing groups among count samples.
    int32_t WholeGroups(int32_t count) const;
    // Code words carried by the bytes, bits of an incomplete last code dropped.
    int32_t CodesIn(int32_t bytes) const;

    Coder coder_{};
    int32_t codeBits_ = 0;      // 2, 3, 4, 5 or 8; 0 before a successful Init
    int32_t groupBytes_ = 0;    // bytes in one packing group
    int32_t groupSamples_ = 0;  // code words in one packing group
};

}  // namespace zv::core
