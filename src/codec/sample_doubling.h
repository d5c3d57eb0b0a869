// Sample doubling: 8000 Hz 16-bit mono to 16000 Hz by writing each sample twice.
#pragma once

#include <cstdint>
#include <cstring>

namespace zv::codec {

// The first `samples` 16-bit values of `pcm` become 2 x samples values, each
// written twice, in place. Walking from the last sample to the first, no
// value is overwritten before it is read. `pcm` may have any alignment.
inline void DoubleSamples(uint8_t* pcm, uint32_t samples) {
    for (uint32_t i = samples; i-- > 0;) {
        uint8_t sample[2];
        std::memcpy(sample, pcm + 2 * i, 2);
        std::memcpy(pcm + 4 * i + 2, sample, 2);
        std::memcpy(pcm + 4 * i, sample, 2);
    }
}

}  // namespace zv::codec
