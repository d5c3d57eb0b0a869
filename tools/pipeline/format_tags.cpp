/*
 * Turns a numeric format tag into a printable name by a linear search of a constant table.
 */
#include "format_tags.h"

#include <array>

#include "core/format_tags.h"

namespace zv::tool {

namespace {

struct TagName {
    uint16_t tag;
    // The table's length is written out: a new row needs a larger count, and a count above the
    // rows would leave entries with tag 0 and a null name.
    const char* name;
};

// Format tags by value, with the names the tool prints.
constexpr std::array<TagName, 20> kTagNames = {{
    {core::kTagPcm, "PCM"},
    {core::kTagMsAdpcm, "MS ADPCM"},
    {core::kTagIeeeFloat, "IEEE float"},
    {core::kTagALaw, "A-law"},
    {core::kTagMuLaw, "mu-law"},
    {core::kTagImaAdpcm, "IMA ADPCM"},
    {core::kTagGsm610, "GSM 6.10"},
    {core::kTagMpeg, "MPEG audio"},
    {core::kTagMpegLayer3, "MPEG layer 3"},
    {core::kTagAmrNarrowBand, "AMR-NB"},
    {core::kTagAmrWideBand, "AMR-WB"},
    {core::kTagG726, "G.726"},
    {core::kTagWma1, "WMA 1"},
    {core::kTagWma, "WMA"},
    {core::kTagWmaPro, "WMA Pro"},
    {core::kTagWmaLossless, "WMA Lossless"},
    {core::kTagAc3, "AC-3"},
    {core::kTagAac, "AAC"},
    {core::kTagPrivate, "private (mu-law or G.726)"},
    {core::kTagExtensible, "extensible"},
}};

}  // namespace

// The result is a string literal, valid for the whole run and not to be freed.
const char* FormatTagName(uint16_t tag) {
    for (const TagName& entry : kTagNames) {
        if (entry.tag == tag) return entry.name;
    }
    return "unknown";
}

}  // namespace zv::tool
