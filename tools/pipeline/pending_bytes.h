// A fixed-size buffer that gathers bytes pushed in any lengths for a stage
// that works on large pieces; the stage takes from its front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zv::tool {

class PendingBytes {
public:
    explicit PendingBytes(size_t capacity) : bytes_(capacity) {}

    // Copies the bytes in, calling `whenFull` each time the buffer fills.
    void Push(const uint8_t* bytes, size_t length, const std::function<void()>& whenFull);
    // Fills up to the next multiple of `unit` with `fill`; returns the length before.
    size_t PadTo(size_t unit, uint8_t fill);
    // Drops `count` bytes from the front.
    void Consume(size_t count);

    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return size_; }
    size_t capacity() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    size_t size_ = 0;
};

}  // namespace zv::tool
