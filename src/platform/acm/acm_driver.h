// A converter behind the audio conversion stream service: one object per
// open stream, for one pair of formats.
#pragma once

#include <cstdint>

namespace zv::platform {

// The buffers of one conversion; the driver advances the two used counts.
struct AcmBuffers {
    const uint8_t* src;
    uint32_t srcLength;
    uint32_t srcUsed;
    uint8_t* dst;
    uint32_t dstLength;
    uint32_t dstUsed;

    uint32_t SrcLeft() const { return srcLength - srcUsed; }
    uint32_t DstRoom() const { return dstLength - dstUsed; }
};

// A size answer of a driver: the byte count when it fits in 32 bits.
inline bool FitsBytes(uint64_t bytes, uint32_t* out) {
    if (bytes > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(bytes);
    return true;
}

class AcmDriver {
public:
    virtual ~AcmDriver() = default;

    // Destination bytes that srcBytes of input yield; false when out of range.
    virtual bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const = 0;
    // Source bytes that yield at most dstBytes of output.
    virtual bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const = 0;
    // Forgets everything carried from earlier conversions (start of a signal).
    virtual void Reset() = 0;
    // Converts what fits. wholeBlocks: leave a partial source block to the
    // caller; end: the signal ends with this input, hand out what is held.
    virtual bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) = 0;
};

}  // namespace zv::platform
