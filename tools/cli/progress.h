// A progress bar on standard error for work that lasts more than about a
// second, drawn only when standard error is a terminal and not silenced.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zv::tool {

class Progress {
public:
    Progress(std::string label, uint64_t total, bool quiet);
    ~Progress();
    void Update(uint64_t done);

private:
    std::string label_;
    uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace zv::tool
