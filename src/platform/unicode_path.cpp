/*
 * Converts zero-terminated strings between UTF-16 and UTF-8 one code point at a time, each
 * direction decoding strictly and then encoding with AppendUtf8 or AppendUtf16. Both clear the
 * output first and stop at the first invalid unit, leaving what was converted so far in the
 * output.
 */
#include "platform/unicode_path.h"

#include <cstdint>

namespace zv::platform {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf16(char32_t c, std::u16string* out) {
    if (c < 0x10000) {
        out->push_back(static_cast<char16_t>(c));
        return;
    }
    // The remaining 20 bits are split into two halves of 10: U+1F600 leaves 0xF600, which gives
    // D83D DE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
}

// Length of the sequence that a lead byte starts and the least value it may
// encode; 0 for a byte that cannot lead.
int SequenceLength(uint8_t lead, char32_t* least) {
    if (lead < 0x80) return *least = 0, 1;
    // C0 and C1 could only start overlong forms of values below 0x80, and leads above F4 only
    // values beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return *least = 0x80, 2;
    if (lead >= 0xE0 && lead <= 0xEF) return *least = 0x800, 3;
    if (lead >= 0xF0 && lead <= 0xF4) return *least = 0x10000, 4;
    return 0;
}

}  // namespace

bool Utf16ToUtf8(const char16_t* text, std::string* out) {
    out->clear();
    for (const char16_t* p = text; *p != 0; ++p) {
        char32_t c = *p;
        if (IsHighSurrogate(c)) {
            // Reading p[1] stays within the string, as *p is not the terminator; a terminator at
            // p[1] fails the test like any other unit that is no low surrogate.
            if (!IsLowSurrogate(p[1])) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (IsLowSurrogate(c)) {
            return false;
        }
        AppendUtf8(c, out);
    }
    return true;
}

bool Utf8ToUtf16(const char* text, std::u16string* out) {
    out->clear();
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        char32_t least = 0;
        const int length = SequenceLength(*p, &least);
        if (length == 0) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        char32_t c = length == 1 ? *p : *p & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;  // also stops at the terminating zero
            c = (c << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone does not rule out overlong forms: E0 82 A9 decodes to 0xA9, below
        // the least value 0x800 for three bytes.
        if (c < least || c > kMaxCodePoint || IsHighSurrogate(c) || IsLowSurrogate(c)) return false;
        AppendUtf16(c, out);
        p += length;
    }
    return true;
}

}  // namespace zv::platform
