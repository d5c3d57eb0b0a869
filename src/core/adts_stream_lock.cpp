/*
 * Accepts or refuses ADTS headers; Frame never locks by itself, so the caller passes an accepted
 * header to Lock.
 */
#include "core/adts_stream_lock.h"

namespace zv::core {

AdtsHeader AdtsStreamLock::Frame(const uint8_t* bytes, size_t available, uint32_t maxFrame) const {
    const AdtsHeader header = ParseAdtsHeader(bytes, available);
    if (!header.valid() || header.frameLength > maxFrame || (locked_ && !header.SameStreamAs(first_))) {
        // A default header has sync false, so its valid() is false.
        return AdtsHeader{};
    }
    return header;
}

void AdtsStreamLock::Lock(const AdtsHeader& first) {
    first_ = first;
    locked_ = true;
}

}  // namespace zv::core
