/*
 * Draws a one-line progress bar on standard error by rewriting the same terminal line. The
 * constructor starts the clock and settles once whether any bar may appear. Each Update then turns
 * a byte count into a share, an elapsed time and a speed, which Line lays out with Clock's help.
 * Updates that come too early or too soon after the last drawing return without output, so callers
 * may report as often as they like.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zv::tool {

namespace {

// Work shorter than this shows no bar.
constexpr auto kQuietTime = std::chrono::milliseconds(1000);
// The line is drawn again at most this often.
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// The longest time a clock shows: 99:59:59.
constexpr double kLongestClock = 359999;

// "00:01:05", or "--:--:--" for a time not known yet (or past the longest).
std::string Clock(double seconds) {
    // The finiteness test also catches the NAN that Line passes while nothing is done.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestClock) return "--:--:--";
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// "decoding [####      ]  40% 00:00:02 [00:00:03 left] 48.0x" for the
// share done after `elapsed` seconds.
std::string Line(const std::string& label, double share, double elapsed, double speed) {
    share = std::clamp(share, 0.0, 1.0);
    // A share of 0.5 gives 15 marks and 15 blanks. The precision cuts the marks from a literal,
    // which must therefore hold at least kBarWidth of them.
    const int filled = static_cast<int>(share * kBarWidth);
    // 2 s spent on a share of 0.4 leaves 2 * 0.6 / 0.4 = 3 s.
    const double left = share > 0 ? elapsed * (1 - share) / share : NAN;
    char text[160];
    std::snprintf(text, sizeof text, "%s [%.*s%*s] %3d%% %s [%s left] %.1fx", label.c_str(), filled,
                  "##############################", kBarWidth - filled, "", static_cast<int>(share * 100),
                  Clock(elapsed).c_str(), Clock(left).c_str(), speed);
    return text;
}

}  // namespace

// A total of 0 disables the bar, which also keeps Update from dividing by it.
Progress::Progress(std::string label, uint64_t total, uint32_t bytesPerSecond, bool quiet)
    : label_(std::move(label)),
      total_(total),
      bytesPerSecond_(bytesPerSecond),
      enabled_(!quiet && total > 0 && isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
    if (drawn_) std::fputs("\r\033[K", stderr);
}

void Progress::Update(uint64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // lastDrawn_ means nothing until drawn_ is set, so the redraw limit applies from the second
    // drawing on.
    if (now - start_ < kQuietTime || (drawn_ && now - lastDrawn_ < kRedrawTime)) return;
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // 768000 bytes at 16000 a second are 48 s of audio; reached after 2 s, that is 24.0x.
    const double audio = bytesPerSecond_ == 0 ? 0 : static_cast<double>(done) / bytesPerSecond_;
    const double share = static_cast<double>(std::min(done, total_)) / static_cast<double>(total_);
    // The erase sequence clears what a longer earlier line would leave behind.
    std::fprintf(stderr, "\r%s\033[K", Line(label_, share, elapsed, elapsed > 0 ? audio / elapsed : 0).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace zv::tool
