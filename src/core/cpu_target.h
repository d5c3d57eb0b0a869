// Function attributes for code in vector lanes. SSE2 is the baseline of
// x86-64 and a requirement of the 32-bit build: the attribute lets a 32-bit
// compiler use it in the function whatever the build's flags. Code for a
// later extension runs only where the processor reports it.
#pragma once

#define ZV_TARGET_SSE2 __attribute__((target("sse2")))
#define ZV_TARGET_SSSE3 __attribute__((target("ssse3")))
#define ZV_TARGET_AVX2 __attribute__((target("avx2")))
