#include "format_tags.h"

#include <array>

namespace zv::tool {

namespace {

struct TagName {
    uint16_t tag;
    const char* name;
};

// Format tags by value, with the names the tool prints.
constexpr std::array<TagName, 18> kTagNames = {{
    {1, "PCM"},
    {2, "MS ADPCM"},
    {3, "IEEE float"},
    {6, "A-law"},
    {7, "mu-law"},
    {0x11, "IMA ADPCM"},
    {0x31, "GSM 6.10"},
    {0x50, "MPEG audio"},
    {0x55, "MPEG layer 3"},
    {0x57, "AMR-NB"},
    {0x58, "AMR-WB"},
    {0x64, "G.726"},
    {0x160, "WMA 1"},
    {0x161, "WMA"},
    {0x162, "WMA Pro"},
    {0x163, "WMA Lossless"},
    {0x2000, "AC-3"},
    {0x4147, "AAC"},
}};
// The recording system's private tag: mu-law or G.726 by its bits.
constexpr uint16_t kTagPrivate = 0x4F41;

}  // namespace

const char* FormatTagName(uint16_t tag) {
    if (tag == kTagPrivate) return "private (mu-law or G.726)";
    for (const TagName& entry : kTagNames) {
        if (entry.tag == tag) return entry.name;
    }
    return "unknown";
}

}  // namespace zv::tool
