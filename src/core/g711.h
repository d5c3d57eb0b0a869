// ITU-T G.711 companding between 16-bit linear samples and 8-bit codes.
//
// Codes are in their transmitted form: A-law with the even bits inverted,
// mu-law with all bits inverted; in either, bit 7 set means a positive value.
#pragma once

#include <array>
#include <cstdint>

namespace zv::core {

// 16-bit linear sample -> A-law code.
uint8_t LinearToALaw(int32_t sample);
// A-law code -> linear sample on the 16-bit scale (decoder value x 8).
int32_t ALawToLinear(uint8_t code);
// 16-bit linear sample -> mu-law code.
uint8_t LinearToMuLaw(int32_t sample);
// mu-law code -> linear sample on the 16-bit scale (decoder value x 4).
int32_t MuLawToLinear(uint8_t code);

// The same conversions over buffers of count samples or codes.
void LinearToALaw(const int16_t* samples, int32_t count, uint8_t* codes);
void ALawToLinear(const uint8_t* codes, int32_t count, int16_t* samples);
void LinearToMuLaw(const int16_t* samples, int32_t count, uint8_t* codes);
void MuLawToLinear(const uint8_t* codes, int32_t count, int16_t* samples);

// One implementation of the buffer expansions: SSE2 lanes with shifts by
// bits of the segment, or SSSE3 with a multiplication by a power of two
// looked up by segment. Every one gives the per-code functions' samples;
// the buffer functions above run the fastest that the processor has.
struct G711ExpandKernel {
    const char* name;
    bool (*supported)();
    void (*alaw)(const uint8_t* codes, int32_t count, int16_t* samples);
    void (*mulaw)(const uint8_t* codes, int32_t count, int16_t* samples);
};

// Every expansion kernel, the slowest first.
extern const std::array<G711ExpandKernel, 2> kG711ExpandKernels;

}  // namespace zv::core
