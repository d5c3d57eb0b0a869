/*
 * Gives the streams a saturating conversion from a floating-point size estimate to a 32-bit count.
 */
#include "codec/aac/stream.h"

#include <cmath>
#include <limits>

namespace zv::codec {

stream::~stream() = default;

uint32_t stream::TruncateCount(double value) {
    // 0.0 / 0.0 yields NaN, which fails both range comparisons and needs its own test.
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

}  // namespace zv::codec
