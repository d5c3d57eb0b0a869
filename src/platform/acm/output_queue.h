// Converted bytes that did not fit the caller's destination yet, handed out
// first by the next conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/acm/acm_driver.h"

namespace zv::platform {

class OutputQueue {
public:
    // Room for n more bytes at the end of the queue, to be filled by the caller.
    uint8_t* Extend(size_t n);
    // Moves as many queued bytes as fit into the destination of io.
    void Drain(AcmBuffers& io);
    bool Pending() const { return read_ < bytes_.size(); }
    // Bytes waiting to be handed out.
    size_t Queued() const { return bytes_.size() - read_; }
    void Clear();

private:
    std::vector<uint8_t> bytes_;
    size_t read_ = 0;
};

}  // namespace zv::platform
