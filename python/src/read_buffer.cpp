#include "read_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace zv::python {

namespace {

// The least a buffer grows by, so that small reads do not reallocate often.
constexpr size_t kLeastGrowth = 64 * 1024;
// Blocks from this size on are backed by huge pages where the system has
// them (as numpy does for its arrays): a fault maps 2 MiB, not 4 KiB.
constexpr size_t kHugePageFrom = 4 << 20;
constexpr uintptr_t kPageBytes = 4096;

void AdviseHugePages(uint8_t* block, size_t size) {
#ifdef MADV_HUGEPAGE
    if (size < kHugePageFrom) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kPageBytes - 1) & ~(kPageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPageBytes - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // a hint; refusal is harmless
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

ReadBuffer::ReadBuffer(size_t capacity) { Reserve(capacity); }

ReadBuffer::~ReadBuffer() { std::free(data_); }

ReadBuffer::ReadBuffer(ReadBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

ReadBuffer& ReadBuffer::operator=(ReadBuffer&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
}

void ReadBuffer::Reserve(size_t bytes) {
    if (room() >= bytes) return;
    const size_t capacity = std::max({size_ + bytes, capacity_ + capacity_ / 2, capacity_ + kLeastGrowth});
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
    AdviseHugePages(data_, capacity_);
}

uint8_t* ReadBuffer::Release() {
    uint8_t* block = data_;
    if (size_ == 0) {
        std::free(block);
        block = nullptr;
    } else if (size_ < capacity_) {
        // Shrinking keeps the block where it is (or moves it, when it was mapped); it never fails in practice.
        if (auto* trimmed = static_cast<uint8_t*>(std::realloc(block, size_))) block = trimmed;
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    return block;
}

}  // namespace zv::python
