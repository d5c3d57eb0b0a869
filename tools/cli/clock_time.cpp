/*
 * Turns command-line times into milliseconds and formats milliseconds for printing. ParseClockTime
 * hands the text to AnyFormMs, which picks a form by its digits, colon or unit, and then applies
 * the caller's upper limit. Clock forms are split at the colons and share the seconds parser with
 * the "s" unit. Text that fits no form comes back as an empty optional rather than an exception,
 * so callers word their own error.
 */
#include "clock_time.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace zv::tool {

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerMinute = 60;
// Digits of a field before its value no longer fits a time anyone records.
constexpr size_t kMostDigits = 12;
// Fields of a clock: [hours:]minutes:seconds.
constexpr size_t kMostClockFields = 3;

// Refuses empty text, which rules out ".5s", "1.s" and "1:", and signs, so parsed times are not
// negative. Twelve digits keep Whole and the later multiplications inside 64 bits: as hours, 10^12
// * 3600000 is 3.6 * 10^18.
bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > kMostDigits) return false;
    for (const char c : text) {
        // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

int64_t Whole(const std::string& digits) {
    int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// "90" or "1.5" seconds to milliseconds, the fraction rounded to the nearest.
std::optional<int64_t> SecondsMs(const std::string& text) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (!AllDigits(whole) || (dot != std::string::npos && !AllDigits(fraction))) return std::nullopt;
    // Padding gives four places, and further digits are dropped: "1.5" becomes 5000 tenths, (5000
    // + 5) / 10 = 500, so 1500 ms. A fraction such as .9996 rounds up to 1000 and carries into the
    // next second.
    const std::string padded = (fraction + "0000").substr(0, 4);
    const int64_t tenths = Whole(padded);  // tenths of a millisecond
    return Whole(whole) * kMsPerSecond + (tenths + 5) / 10;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // Starting with one empty part keeps empty fields: ":30" gives "" and "30", and the empty one
    // is refused later.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// "1:30", "00:01:30.250": the fields after the first below 60.
std::optional<int64_t> ClockMs(const std::string& text) {
    const std::vector<std::string> fields = Split(text, ':');
    if (fields.size() < 2 || fields.size() > kMostClockFields) return std::nullopt;
    const std::optional<int64_t> seconds = SecondsMs(fields.back());
    // Tested after rounding, so "0:59.9996" comes to 60000 ms and is refused.
    if (!seconds || *seconds >= kSecondsPerMinute * kMsPerSecond) return std::nullopt;
    int64_t minutes = 0;
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        if (!AllDigits(fields[i])) return std::nullopt;
        const int64_t value = Whole(fields[i]);
        if (i > 0 && value >= kSecondsPerMinute) return std::nullopt;
        // "1:02:03" runs 1, then 1 * 60 + 2 = 62 minutes, and with the seconds gives 3723000 ms.
        // The first field has no limit of 60, so "90:00" is valid.
        minutes = minutes * kSecondsPerMinute + value;
    }
    return minutes * kSecondsPerMinute * kMsPerSecond + *seconds;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::optional<int64_t> AnyFormMs(const std::string& text) {
    if (AllDigits(text)) return Whole(text);
    if (text.find(':') != std::string::npos) return ClockMs(text);
    // Must come before the test for "s", since "1500ms" ends in that too.
    if (EndsWith(text, "ms")) {
        const std::string number = text.substr(0, text.size() - 2);
        return AllDigits(number) ? std::optional<int64_t>(Whole(number)) : std::nullopt;
    }
    if (EndsWith(text, "s")) return SecondsMs(text.substr(0, text.size() - 1));
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> ParseClockTime(const std::string& text, int64_t maxMs) {
    const std::optional<int64_t> ms = AnyFormMs(text);
    if (!ms || *ms > maxMs) return std::nullopt;
    return ms;
}

std::string FormatClockTime(int64_t ms) {
    // Expects zero or more, since / and % keep a negative sign, which would then appear in several
    // fields.
    const int64_t seconds = ms / kMsPerSecond;
    const int64_t fraction = ms % kMsPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld (%lld.%03lld s)",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60), static_cast<long long>(fraction), static_cast<long long>(seconds),
                  static_cast<long long>(fraction));
    return text;
}

}  // namespace zv::tool
