/*
 * Finds where the audio ends by peeling tags off the end of the input, one at a time. Each reader
 * gets the current end and the room between the audio's start and that end, and returns the length
 * of the whole tag that stops exactly there, or nothing. A failed read counts as no tag. Lengths
 * returned are above zero and at most the room, so the loop ends and never passes the start.
 */
#include "platform/mpeg/trailing_tags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace zv::platform {

namespace {

constexpr size_t kId3v1Bytes = 128;
constexpr size_t kApeFooterBytes = 32;
constexpr uint32_t kApeHeaderFlag = 0x80000000u;
constexpr size_t kLyrics2TrailerBytes = 15;  // 6 size digits, "LYRICS200"
constexpr size_t kLyricsEndBytes = 9;        // "LYRICSEND" or "LYRICS200"
constexpr char kLyricsBegin[] = "LYRICSBEGIN";
constexpr size_t kLyricsBeginBytes = sizeof kLyricsBegin - 1;
constexpr size_t kLyrics1MaxBytes = 5100 + kLyricsBeginBytes;  // text at most 5100 bytes

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// "TAG" and 125 bytes of fields.
std::optional<int64_t> Id3v1Bytes(int64_t end, int64_t room, const ReadAt& readAt) {
    // Only the mark is read; the length is fixed, so the fields behind it do not matter.
    std::array<uint8_t, 3> text{};
    if (room < static_cast<int64_t>(kId3v1Bytes) || !readAt(end - kId3v1Bytes, text.data(), text.size())) {
        return std::nullopt;
    }
    if (std::memcmp(text.data(), "TAG", 3) != 0) return std::nullopt;
    return kId3v1Bytes;
}

// Footer (32 bytes, little-endian): 8 "APETAGEX" | 4 version | 4 tag size
// (items and footer) | 4 item count | 4 flags (bit 31: a 32-byte header
// stands before the items) | 8 reserved.
std::optional<int64_t> ApeBytes(int64_t end, int64_t room, const ReadAt& readAt) {
    std::array<uint8_t, kApeFooterBytes> footer{};
    if (room < static_cast<int64_t>(kApeFooterBytes) || !readAt(end - kApeFooterBytes, footer.data(), footer.size())) {
        return std::nullopt;
    }
    if (std::memcmp(footer.data(), "APETAGEX", 8) != 0) return std::nullopt;
    // Held in 64 bits, so that adding the header to a size near the 32-bit limit cannot wrap.
    const int64_t size = LittleEndian32(footer.data() + 12);
    // The stored size leaves out the header: 232 with the flag set makes 264 bytes in all.
    const int64_t whole = size + ((LittleEndian32(footer.data() + 20) & kApeHeaderFlag) ? kApeFooterBytes : 0);
    if (size < static_cast<int64_t>(kApeFooterBytes) || whole > room) return std::nullopt;
    return whole;
}

// Lyrics3 v2: "LYRICSBEGIN", fields, then the size of both in 6 decimal
// digits and "LYRICS200". Lyrics3 v1: "LYRICSBEGIN", at most 5100 bytes of
// text, "LYRICSEND".
std::optional<int64_t> LyricsBytes(int64_t end, int64_t room, const ReadAt& readAt) {
    std::array<uint8_t, kLyrics2TrailerBytes> trailer{};
    if (room < static_cast<int64_t>(kLyrics2TrailerBytes + kLyricsBeginBytes) ||
        !readAt(end - kLyrics2TrailerBytes, trailer.data(), trailer.size())) {
        return std::nullopt;
    }
    // Both versions end in a nine-byte mark, so one read serves for either; the six bytes before
    // it are the size only in v2.
    const uint8_t* mark = trailer.data() + 6;
    std::array<uint8_t, kLyricsBeginBytes> begin{};
    if (std::memcmp(mark, "LYRICS200", kLyricsEndBytes) == 0) {
        int64_t size = 0;
        for (size_t i = 0; i < 6; ++i) {
            if (trailer[i] < '0' || trailer[i] > '9') return std::nullopt;
            size = size * 10 + (trailer[i] - '0');
        }
        // The size does not count the trailer: "000123" gives 138 bytes, and "LYRICSBEGIN" must
        // stand exactly that far before the end.
        const int64_t whole = size + static_cast<int64_t>(kLyrics2TrailerBytes);
        if (whole > room || size < static_cast<int64_t>(kLyricsBeginBytes)) return std::nullopt;
        if (!readAt(end - whole, begin.data(), begin.size())) return std::nullopt;
        if (std::memcmp(begin.data(), kLyricsBegin, kLyricsBeginBytes) != 0) return std::nullopt;
        return whole;
    }
    if (std::memcmp(mark, "LYRICSEND", kLyricsEndBytes) != 0) return std::nullopt;
    // v1 stores no size, so its beginning has to be searched for in the last 5120 bytes, or in the
    // room if that is less.
    const auto span = static_cast<size_t>(std::min<int64_t>(room, kLyrics1MaxBytes + kLyricsEndBytes));
    std::vector<uint8_t> text(span);
    if (!readAt(end - static_cast<int64_t>(span), text.data(), span)) return std::nullopt;
    // Runs backwards from the last place where both marks still fit, index 5100 for a full span,
    // so the beginning nearest the end wins. The test comes before the decrement, which lets index
    // 0 be tried without wrapping.
    for (size_t at = span - kLyricsEndBytes - kLyricsBeginBytes + 1; at-- > 0;) {
        if (std::memcmp(text.data() + at, kLyricsBegin, kLyricsBeginBytes) == 0) {
            return static_cast<int64_t>(span - at);
        }
    }
    return std::nullopt;
}

}  // namespace

int64_t AudioEndBeforeTrailingTags(int64_t start, int64_t length, const ReadAt& readAt) {
    // length counts from position 0, not from start: start 1000 and length 5000 leave a room of
    // 4000.
    int64_t end = length;
    for (;;) {
        const int64_t room = end - start;
        auto tag = Id3v1Bytes(end, room, readAt);
        if (!tag) tag = ApeBytes(end, room, readAt);
        if (!tag) tag = LyricsBytes(end, room, readAt);
        if (!tag) return end;
        // All three kinds are tried again at the new end, so stacked tags are removed in whatever
        // order they stand.
        end -= *tag;
    }
}

}  // namespace zv::platform
