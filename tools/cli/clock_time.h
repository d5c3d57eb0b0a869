// Times on the command line and in what the tool prints. Read: a whole
// number is milliseconds ("1500"); a number with a unit is milliseconds or
// seconds ("1500ms", "1.5s", "90s"); a clock is [H:]M:S with a decimal
// fraction of the seconds ("1:30", "0:01.5", "00:01:30.250"). Written:
// "00:30:14.025 (1814.025 s)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::tool {

// The time in milliseconds (a fraction beyond them rounded to the nearest);
// none for text of another form or a time past `maxMs`.
std::optional<int64_t> ParseClockTime(const std::string& text, int64_t maxMs);

// "00:30:14.025 (1814.025 s)"
std::string FormatClockTime(int64_t ms);

}  // namespace zv::tool
