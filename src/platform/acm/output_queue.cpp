/*
 * Keeps waiting bytes in one vector behind a read offset, so a partial drain shifts nothing.
 */
#include "platform/acm/output_queue.h"

#include <algorithm>
#include <cstring>

namespace zv::platform {

uint8_t* OutputQueue::Extend(size_t n) {
    const size_t start = bytes_.size();
    bytes_.resize(start + n);
    // Valid only until the next Extend, which may reallocate, or Clear.
    return bytes_.data() + start;
}

void OutputQueue::Drain(AcmBuffers& io) {
    const size_t n = std::min<size_t>(bytes_.size() - read_, io.DstRoom());
    if (n > 0) std::memcpy(io.dst + io.dstUsed, bytes_.data() + read_, n);
    io.dstUsed += static_cast<uint32_t>(n);
    read_ += n;
    // Restarts at offset 0 once everything is read.
    if (read_ == bytes_.size()) Clear();
}

void OutputQueue::Clear() {
    bytes_.clear();
    read_ = 0;
}

}  // namespace zv::platform
