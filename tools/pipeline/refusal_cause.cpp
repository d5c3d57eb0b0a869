/*
 * Turns a refused file into one sentence and an error kind by testing it in stages and stopping at
 * the first that fails. RefusalCause tests the first twelve bytes, the chunk layout, the format
 * record through ReadRecord, the decoder's answer on that record, and last the data chunk. Each
 * stage relies on the earlier ones: a record reaches the decoder only when its channels, rate and
 * block align are not zero. Sentence words every answer from one table.
 */
#include "refusal_cause.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/format_tags.h"
#include "format_tags.h"
#include "riff_layout.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

namespace {

// What the cause of a refusal is, in the order the probe looks for them.
enum class Cause {
    kNotRiff,
    kBigEndian,
    kNotWave,
    kNoDs64,
    kNoFmt,
    kShortFmt,
    kExtraPastChunk,
    kZeroField,
    kDataBeforeFmt,
    kNoData,
    kUnsupportedTag,
    kUnsupportedSubFormat,
    kUnsupportedLayout,
    kEmptyData,
    kNoMpegFrame,
    kOther,
};

struct CauseText {
    Cause cause;
    ErrorKind kind;
    const char* text;  // %s: the detail
};

constexpr ErrorKind kDamaged = ErrorKind::kNotRecording;
constexpr ErrorKind kUnhandled = ErrorKind::kUnsupported;

// The sentence of every cause.
constexpr std::array<CauseText, 16> kCauseTexts = {{
    {Cause::kNotRiff, kDamaged, "not a recording that any reader accepts (%s)"},
    {Cause::kBigEndian, kUnhandled, "RIFX (big-endian) files are not supported"},
    {Cause::kNotWave, kDamaged, "a RIFF file of form '%s', not WAVE"},
    {Cause::kNoDs64, kDamaged, "RF64 file without its ds64 chunk"},
    {Cause::kNoFmt, kDamaged, "no fmt chunk"},
    {Cause::kShortFmt, kDamaged, "fmt chunk of %s bytes is too short (16 at least)"},
    {Cause::kExtraPastChunk, kDamaged, "the fmt chunk's extra size of %s bytes runs past the chunk"},
    {Cause::kZeroField, kDamaged, "the fmt chunk declares %s"},
    {Cause::kDataBeforeFmt, kDamaged, "the data chunk comes before the fmt chunk"},
    {Cause::kNoData, kDamaged, "no data chunk"},
    {Cause::kUnsupportedTag, kUnhandled, "format tag %s is not supported"},
    {Cause::kUnsupportedSubFormat, kUnhandled, "WAVE_FORMAT_EXTENSIBLE of sub-format %s is not supported"},
    {Cause::kUnsupportedLayout, kUnhandled, "%s is not supported"},
    {Cause::kEmptyData, kDamaged, "data chunk is empty"},
    {Cause::kNoMpegFrame, kDamaged, "no MPEG audio frame in the data chunk"},
    {Cause::kOther, kUnhandled, "the WAV reader refuses its %s audio"},
}};

using core::kTagMpeg;
using core::kTagMpegLayer3;
using core::kTagPcm;
using core::kTagExtensible;
// Format tags the WAV reader decodes (some layouts of them), by value.
constexpr std::array<uint16_t, 13> kReadableTags = {
    kTagPcm,        core::kTagMsAdpcm, core::kTagIeeeFloat, core::kTagALaw, core::kTagMuLaw,   core::kTagImaAdpcm,
    core::kTagGsm610, kTagMpeg,        kTagMpegLayer3,      core::kTagG726, core::kTagAac,     core::kTagPrivate,
    kTagExtensible};
// Sub-formats of WAVE_FORMAT_EXTENSIBLE that it decodes: PCM, IEEE float, A-law, mu-law.
constexpr std::array<uint16_t, 4> kReadableSubFormats = {kTagPcm, core::kTagIeeeFloat, core::kTagALaw,
                                                         core::kTagMuLaw};

constexpr uint32_t kFormBytes = 12;
constexpr uint32_t kFixedFormatBytes = 16;
// The extensible record's extra bytes: 0-1 valid bits, 2-5 channel mask,
// 6-21 the sub-format GUID, whose first two bytes are a format tag.
constexpr uint16_t kExtensibleExtraBytes = 22;
constexpr uint32_t kSubFormatOffset = 6;

Refusal Sentence(Cause cause, const std::string& detail = {}) {
    for (const CauseText& entry : kCauseTexts) {
        if (entry.cause != cause) continue;
        // Room for the whole template, the detail and the closing zero. That is enough, as the
        // detail replaces the two characters of %s: a 30-character template with a 12-character
        // detail gets 43 bytes and uses 41.
        std::vector<char> text(std::strlen(entry.text) + detail.size() + 1);
        std::snprintf(text.data(), text.size(), entry.text, detail.c_str());
        return {entry.kind, text.data()};
    }
    return {kDamaged, detail};
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

std::string TagText(uint16_t tag) {
    char text[64];
    const char* name = FormatTagName(tag);
    if (std::strcmp(name, "unknown") == 0) {
        std::snprintf(text, sizeof text, "0x%04X", tag);
    } else {
        std::snprintf(text, sizeof text, "0x%04X (%s)", tag, name);
    }
    return text;
}

std::string Describe(const WAVEFORMATEX& f) {
    char text[160];
    std::snprintf(text, sizeof text, "%s audio of %u channel%s at %u Hz, %u bits, block align %u, %u bytes a second",
                  FormatTagName(f.wFormatTag), f.nChannels, f.nChannels == 1 ? "" : "s",
                  static_cast<unsigned>(f.nSamplesPerSec), f.wBitsPerSample, f.nBlockAlign,
                  static_cast<unsigned>(f.nAvgBytesPerSec));
    return text;
}

// Whether the library's raw-data decoder, and so the WAV reader, takes the record.
bool LibraryTakes(const std::vector<uint8_t>& record) {
    const auto* f = reinterpret_cast<const WAVEFORMATEX*>(record.data());
    void* decoder = nullptr;
    if (KtAudioDecRawDataOpen(f, f->nChannels, f->nSamplesPerSec, 16, &decoder) != 1) return false;
    KtAudioDecRawDataClose(decoder);
    return true;
}

// The "fmt " record as the reader takes it: the fixed fields, and the extra
// bytes for formats other than PCM; a cause when the chunk does not hold it.
std::optional<Refusal> ReadRecord(InputFile& file, const RiffSpan& fmt, std::vector<uint8_t>* record) {
    if (fmt.size < kFixedFormatBytes) return Sentence(Cause::kShortFmt, std::to_string(fmt.size));
    // Zeroed to the full 18 bytes while 16 are read, so cbSize is 0 for a chunk that ends before
    // that field.
    record->assign(sizeof(WAVEFORMATEX), 0);
    if (file.ReadAt(fmt.offset, record->data(), kFixedFormatBytes) != kFixedFormatBytes) {
        return Sentence(Cause::kShortFmt, std::to_string(fmt.size));
    }
    const uint16_t tag = Le16(record->data());
    uint8_t sizeField[2] = {0, 0};
    // The extra size is read only where the chunk has room for it; a non-PCM chunk of 16 or 17
    // bytes counts as having no extra bytes.
    if (tag != kTagPcm && fmt.size >= sizeof(WAVEFORMATEX) && file.ReadAt(fmt.offset + 16, sizeField, 2) == 2) {
        const uint16_t extra = Le16(sizeField);
        // The size test above keeps this subtraction from wrapping. A chunk of 20 bytes leaves 2
        // for extras, so a declared 22 is refused.
        if (extra > fmt.size - sizeof(WAVEFORMATEX)) return Sentence(Cause::kExtraPastChunk, std::to_string(extra));
        record->resize(sizeof(WAVEFORMATEX) + extra);
        if (file.ReadAt(fmt.offset + sizeof(WAVEFORMATEX), record->data() + sizeof(WAVEFORMATEX), extra) != extra) {
            return Sentence(Cause::kExtraPastChunk, std::to_string(extra));
        }
    }
    // Taken only now, since the resize may have moved the bytes. cbSize is then set from what was
    // really read, so for PCM it is 0 whatever the chunk says.
    auto* f = reinterpret_cast<WAVEFORMATEX*>(record->data());
    f->cbSize = static_cast<uint16_t>(record->size() - sizeof(WAVEFORMATEX));
    if (f->nChannels == 0) return Sentence(Cause::kZeroField, "0 channels");
    if (f->nSamplesPerSec == 0) return Sentence(Cause::kZeroField, "a rate of 0 Hz");
    if (f->nBlockAlign == 0) return Sentence(Cause::kZeroField, "a block align of 0");
    return std::nullopt;
}

// Expects a record the decoder has refused: a tag or sub-format off the lists is named as the
// cause, otherwise the layout is (channels, rate, bits, block align).
Refusal FormatCause(const std::vector<uint8_t>& record) {
    const auto& f = *reinterpret_cast<const WAVEFORMATEX*>(record.data());
    if (std::find(kReadableTags.begin(), kReadableTags.end(), f.wFormatTag) == kReadableTags.end()) {
        return Sentence(Cause::kUnsupportedTag, TagText(f.wFormatTag));
    }
    // Fewer than 22 extra bytes may not reach the sub-format, at record bytes 24 and 25, so such a
    // record is described under its own tag.
    if (f.wFormatTag == kTagExtensible && f.cbSize >= kExtensibleExtraBytes) {
        const uint16_t sub = Le16(record.data() + sizeof(WAVEFORMATEX) + kSubFormatOffset);
        if (std::find(kReadableSubFormats.begin(), kReadableSubFormats.end(), sub) == kReadableSubFormats.end()) {
            return Sentence(Cause::kUnsupportedSubFormat, TagText(sub));
        }
        // The copy holds the fixed fields alone and takes the sub-format's tag, so that Describe
        // names the real coding and not the extensible wrapper.
        WAVEFORMATEX plain = f;
        plain.wFormatTag = sub;
        return Sentence(Cause::kUnsupportedLayout, Describe(plain));
    }
    return Sentence(Cause::kUnsupportedLayout, Describe(f));
}

}  // namespace

Refusal RefusalCause(InputFile& file, const std::string& readers) {
    uint8_t form[kFormBytes];
    if (file.ReadAt(0, form, kFormBytes) != kFormBytes) return Sentence(Cause::kNotRiff, readers);
    const bool rf64 = std::memcmp(form, "RF64", 4) == 0;
    if (std::memcmp(form, "RIFX", 4) == 0) return Sentence(Cause::kBigEndian);
    if (std::memcmp(form, "RIFF", 4) != 0 && !rf64) return Sentence(Cause::kNotRiff, readers);
    if (std::memcmp(form + 8, "WAVE", 4) != 0) {
        std::string type(reinterpret_cast<const char*>(form + 8), 4);
        // Keeps unprintable bytes out of the message; a zero byte would also cut the detail short,
        // as Sentence reads it as a C string.
        std::replace_if(type.begin(), type.end(), [](char c) { return c < 0x20 || c > 0x7E; }, '?');
        return Sentence(Cause::kNotWave, type);
    }
    const std::optional<RiffLayout> read = RiffLayout::Read(file);
    // The same twelve bytes passed above, so this happens only when reading them again gives
    // another result.
    if (!read) return Sentence(Cause::kNotRiff, readers);
    const RiffLayout& layout = *read;
    // The layout takes a ds64 chunk only at offset 12 and with its data size present, so one
    // placed later counts as absent.
    if (rf64 && !layout.ds64DataSize) return Sentence(Cause::kNoDs64);
    if (!layout.fmt) return Sentence(Cause::kNoFmt);
    std::vector<uint8_t> record;
    if (auto cause = ReadRecord(file, *layout.fmt, &record)) return *cause;
    // A data chunk before fmt is the cause only when none follows fmt, since the layout walk goes
    // on past the early one.
    if (!layout.data) return Sentence(layout.dataBeforeFmt ? Cause::kDataBeforeFmt : Cause::kNoData);
    // Asked before the data is looked at, so an unsupported format is reported even when its data
    // chunk is empty.
    if (!LibraryTakes(record)) return FormatCause(record);
    const uint16_t tag = reinterpret_cast<const WAVEFORMATEX*>(record.data())->wFormatTag;
    // The second test catches a chunk that declares a size but whose body would start at or past
    // the end of the file.
    if (layout.data->size == 0 || layout.data->offset >= file.size()) return Sentence(Cause::kEmptyData);
    // Reached by elimination: the record was taken and there is data, so the frames are what is
    // left to blame; the data itself is not searched.
    if (tag == kTagMpeg || tag == kTagMpegLayer3) return Sentence(Cause::kNoMpegFrame);
    return Sentence(Cause::kOther, FormatTagName(tag));
}

}  // namespace zv::tool
