// A block of memory that a reader fills and numpy then owns: taken from
// malloc without being cleared, grown by half again when it runs out, and
// trimmed once, to what was read, when handed over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::python {

class ReadBuffer {
public:
    explicit ReadBuffer(size_t capacity);
    ~ReadBuffer();
    ReadBuffer(ReadBuffer&& other) noexcept;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ReadBuffer& operator=(ReadBuffer&& other) noexcept;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // Where the next bytes go, and how many fit there.
    uint8_t* end() const { return data_ + size_; }
    size_t room() const { return capacity_ - size_; }
    // Makes room for at least `bytes` more; throws std::bad_alloc.
    void Reserve(size_t bytes);
    // Counts `bytes` written at end() as read.
    void Grow(size_t bytes) { size_ += bytes; }
    // The block trimmed to its size, for std::free by the new owner; null when empty.
    uint8_t* Release();

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace zv::python
