// The G.72x engine: ITU-T G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2- to
// 5-bit code words packed least significant bit first) and G.711 (8-bit
// codes) between 16-bit linear PCM and bytes.
#pragma once

#include <cstdint>

#include "core/g72x_coder.h"
#include "zidovave/zidovave.h"

namespace zv::core {

// One coder of one stream in one direction; owns no memory. G.726 runs on
// the fastest kernel that the processor has (g72x_kernels.h).
class g72x_state final : public IOrnG72X {
public:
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

    g72x::CoderState coder_{};
    int32_t codeBits_ = 0;      // 2, 3, 4, 5 or 8; 0 before a successful Init
    int32_t groupBytes_ = 0;    // bytes in one packing group
    int32_t groupSamples_ = 0;  // code words in one packing group
};

}  // namespace zv::core
