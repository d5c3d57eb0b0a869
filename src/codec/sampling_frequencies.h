// The ISO/IEC 14496-3 sampling-frequency index table.
#pragma once

#include <cstdint>

namespace zv::codec {

// Rate of a sampling-frequency index (0 for 13..15 and beyond the table).
uint32_t SamplingFrequency(uint32_t index);

// First index 0..15 whose entry equals the rate (a rate of 0 finds 13), or
// -1 when the table lacks it.
int32_t SamplingFrequencyIndex(uint32_t rate);

}  // namespace zv::codec
