// A progress bar on standard error for work that lasts more than about a
// second, drawn only when standard error is a terminal and not silenced:
// the share done, the time taken, the estimate of the time left and the
// speed in times real time, as `sox -S` shows them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zv::tool {

class Progress {
public:
    // `total` bytes of audio to go through, `bytesPerSecond` of it a second.
    Progress(std::string label, uint64_t total, uint32_t bytesPerSecond, bool quiet);
    ~Progress();
    void Update(uint64_t done);

private:
    std::string label_;
    uint64_t total_;
    uint32_t bytesPerSecond_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

}  // namespace zv::tool
