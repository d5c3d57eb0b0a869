// The coding loops of G.726 at 16 to 40 kbit/s, one implementation a kernel:
// the plain scalar coder and the coders in SSE2 lanes, with AVX2 shifts where
// the processor has them. Every kernel gives the same bytes and samples.
#pragma once

#include <array>
#include <cstdint>

#include "core/g72x_coder.h"

namespace zv::core::g72x {

// Encodes n samples (whole packing groups) to packed bytes; returns the bytes.
using EncodeFn = int32_t (*)(CoderState& state, const int16_t* samples, int32_t n, uint8_t* out);
// Decodes n code words from packed bytes; returns n.
using DecodeFn = int32_t (*)(CoderState& state, const uint8_t* in, int32_t n, int16_t* out);

struct Kernel {
    const char* name;
    bool (*supported)();  // whether the processor runs it
    std::array<EncodeFn, 4> encode;  // by code bits 2 ... 5
    std::array<DecodeFn, 4> decode;
};

extern const Kernel kScalarKernel;
extern const Kernel kSse2Kernel;
extern const Kernel kAvx2Kernel;

// Every kernel, the slowest first.
inline constexpr std::array<const Kernel*, 3> kKernels = {&kScalarKernel, &kSse2Kernel, &kAvx2Kernel};

// The fastest kernel that the processor runs.
const Kernel& FastestKernel();

}  // namespace zv::core::g72x
