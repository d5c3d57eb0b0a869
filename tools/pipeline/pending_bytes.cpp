/*
 * Gathers pushed bytes in a fixed buffer whose filled part starts at its front.
 */
#include "pending_bytes.h"

#include <algorithm>
#include <cstring>

namespace zv::tool {

void PendingBytes::Push(const uint8_t* bytes, size_t length, const std::function<void()>& whenFull) {
    while (length > 0) {
        const size_t n = std::min(length, bytes_.size() - size_);
        std::memcpy(bytes_.data() + size_, bytes, n);
        size_ += n;
        bytes += n;
        length -= n;
        // The callback must Consume something: while the buffer stays full, n is 0 and the loop
        // cannot advance.
        if (size_ == bytes_.size()) whenFull();
    }
}

size_t PendingBytes::PadTo(size_t unit, uint8_t fill) {
    const size_t length = size_;
    // Rounds up within the capacity: 5 bytes with unit 4 become 8.
    const size_t padded = std::min((length + unit - 1) / unit * unit, bytes_.size());
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(length), bytes_.begin() + static_cast<std::ptrdiff_t>(padded),
              fill);
    size_ = padded;
    return length;
}

void PendingBytes::Consume(size_t count) {
    count = std::min(count, size_);
    std::memmove(bytes_.data(), bytes_.data() + count, size_ - count);
    size_ -= count;
}

}  // namespace zv::tool
