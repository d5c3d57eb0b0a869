// A converter behind the audio conversion stream service: one object per
// open stream, for one pair of formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

// What a driver carries from one source unit to the next, copied out
// between whole units and put back: a stream restarted from it decodes on
// as one that had read up to there.
class AcmDriverState {
public:
    virtual ~AcmDriverState() = default;
    // Memory the copy holds.
    virtual size_t Bytes() const = 0;
};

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

    // A copy of the state carried between units, taken after whole units;
    // null when the driver carries none or cannot copy it.
    virtual std::unique_ptr<AcmDriverState> SaveState() const { return nullptr; }
    // Starts a new signal from a state of SaveState (null: fresh state);
    // false, starting fresh, when the state is not this driver's.
    virtual bool Restore(const AcmDriverState* state) {
        Reset();
        return state == nullptr;
    }
    // The next `frames` frames handed in decode for their state only (the
    // bit reservoir and history of the frame after them): no samples.
    virtual void Preroll(uint32_t) {}
};

}  // namespace zv::platform
