#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zv::tool {

namespace {

// Work shorter than this shows no bar.
constexpr auto kQuietTime = std::chrono::milliseconds(1000);
constexpr int kBarWidth = 40;

}  // namespace

Progress::Progress(std::string label, uint64_t total, bool quiet)
    : label_(std::move(label)), total_(total), enabled_(!quiet && total > 0 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
}

void Progress::Update(uint64_t done) {
    if (!enabled_ || std::chrono::steady_clock::now() - start_ < kQuietTime) return;
    const int percent = static_cast<int>(std::min<uint64_t>(done, total_) * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled, "########################################",
                 kBarWidth - filled, "", percent);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace zv::tool
