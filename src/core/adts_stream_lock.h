// The parameters of an ADTS stream, fixed by its first accepted frame: a later
// header with another sampling-frequency index, channel configuration or
// object type is no frame of the stream (a sync word found in the payload, or
// a spliced stream that the decoder state does not fit).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/adts_header.h"

namespace zv::core {

class AdtsStreamLock {
public:
    // The header at bytes, when it is a valid frame of the stream (before the
    // lock: any valid frame no longer than maxFrame); else one that is not valid.
    AdtsHeader Frame(const uint8_t* bytes, size_t available, uint32_t maxFrame = kMaxAdtsFrameBytes) const;

    void Lock(const AdtsHeader& first);
    void Release() { locked_ = false; }
    bool locked() const { return locked_; }

private:
    bool locked_ = false;
    AdtsHeader first_;
};

}  // namespace zv::core
