#include "bare_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec_catalog.h"
#include "codec/sampling_frequencies.h"
#include "core/amr_frame_bytes.h"
#include "core/adts_header.h"
#include "core/format_tags.h"
#include "input_file.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr char kAmrMagic[] = "#!AMR\n";
constexpr char kAmrWbMagic[] = "#!AMR-WB\n";
// Every AMR frame is 20 ms: 160 samples narrow-band, 320 wide-band.
constexpr uint32_t kAmrFrameMs = 20;
constexpr uint32_t kAacFrameSamples = 1024;
constexpr uint32_t kG726Rate = 8000;
constexpr std::array<uint32_t, 4> kG726BitRates = {16000, 24000, 32000, 40000};
constexpr const char* kG726Extension = ".g726";

core::AdtsHeader AdtsAt(InputFile& file, uint64_t offset) {
    uint8_t bytes[core::kAdtsHeaderBytes];
    const size_t n = file.ReadAt(offset, bytes, sizeof bytes);
    return core::ParseAdtsHeader(bytes, n);
}

bool StartsWith(InputFile& file, const char* magic) {
    const size_t length = std::strlen(magic);
    uint8_t bytes[16];
    return file.ReadAt(0, bytes, length) == length && std::memcmp(bytes, magic, length) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::optional<BareFile> BareFile::Recognise(InputFile& file, const std::string& path) {
    if (StartsWith(file, kAmrWbMagic)) return Amr(file, Kind::kAmrWideBand, std::strlen(kAmrWbMagic));
    if (StartsWith(file, kAmrMagic)) return Amr(file, Kind::kAmrNarrowBand, std::strlen(kAmrMagic));
    return Adts(file, path);
}

std::optional<BareFile> BareFile::G726(InputFile& file, const std::string& path, uint32_t bitRate) {
    if (!EndsWith(path, kG726Extension)) return std::nullopt;
    if (std::find(kG726BitRates.begin(), kG726BitRates.end(), bitRate) == kG726BitRates.end()) {
        throw ToolError(ErrorKind::kUnsupported, path, "bare G.726 code words carry no bit rate: give --bitrate 16000, 24000, 32000 or 40000");
    }
    BareFile g726(Kind::kG726, 0, file.size(), PcmShape{1, kG726Rate, 16});
    g726.bitRate_ = bitRate;
    g726.frames_ = file.size() * 8 / (bitRate / kG726Rate);
    g726.samples_ = g726.frames_;
    return g726;
}

// A stream of ADTS frames from the first byte: the first header chains to a
// second one of the same stream, or its frame is the whole file.
std::optional<BareFile> BareFile::Adts(InputFile& file, const std::string& path) {
    const core::AdtsHeader first = AdtsAt(file, 0);
    if (!first.sync || !first.valid()) return std::nullopt;
    const uint32_t rate = codec::SamplingFrequency(first.samplingIndex);
    if (rate == 0) return std::nullopt;
    if (first.channelConfiguration < 1 || first.channelConfiguration > 2) {
        throw ToolError(ErrorKind::kUnsupported, path, "ADTS stream of channel configuration " + std::to_string(first.channelConfiguration) +
                        ": the AAC codec decodes 1 or 2 channels");
    }
    if (first.frameLength != file.size()) {
        const core::AdtsHeader second = AdtsAt(file, first.frameLength);
        if (!second.sync || !second.valid() || !second.SameStreamAs(first)) return std::nullopt;
    }
    BareFile adts(Kind::kAdts, 0, file.size(), PcmShape{first.channelConfiguration, rate, 16});
    uint64_t at = 0;
    for (core::AdtsHeader h = first; h.sync && h.valid() && h.SameStreamAs(first); h = AdtsAt(file, at)) {
        ++adts.frames_;
        adts.samples_ += uint64_t{kAacFrameSamples} * h.rawBlocks;
        at += h.frameLength;
    }
    adts.dataBytes_ = std::min(at, file.size());
    return adts;
}

BareFile BareFile::Amr(InputFile& file, Kind kind, uint64_t magicBytes) {
    const bool wide = kind == Kind::kAmrWideBand;
    const std::array<uint8_t, 16>& sizes = wide ? core::kAmrWbFrameBytes : core::kAmrNbFrameBytes;
    BareFile amr(kind, magicBytes, 0, PcmShape{1, wide ? 16000u : 8000u, 16});
    uint64_t at = magicBytes;
    for (uint8_t header = 0; file.ReadAt(at, &header, 1) == 1;) {
        const uint32_t n = core::AmrFrameBytes(sizes, header);
        if (n == 0 || at + n > file.size()) break;
        ++amr.frames_;
        at += n;
    }
    amr.dataBytes_ = at - magicBytes;
    amr.samples_ = amr.frames_ * kAmrFrameMs * amr.shape_.rate / 1000;
    return amr;
}

AudioCodecType BareFile::codec() const {
    switch (kind_) {
        case Kind::kAdts:
            return AUDIO_CODEC_AAC;
        case Kind::kG726:
            return AUDIO_CODEC_G726;
        default:
            return AUDIO_CODEC_AMR;
    }
}

FormatRecord BareFile::CodedFormat() const {
    const uint32_t bytesPerSecond =
        samples_ == 0 ? 0 : static_cast<uint32_t>(dataBytes_ * shape_.rate / samples_);
    switch (kind_) {
        case Kind::kAdts:
            return tool::CodedFormat(*FindCodec("aac"), shape_, bytesPerSecond * 8);
        case Kind::kG726:
            return tool::CodedFormat(*FindCodec("g726-" + std::to_string(bitRate_ / 1000)), shape_, 0);
        case Kind::kAmrNarrowBand:
            return FormatRecord(core::kTagAmrNarrowBand, 1, shape_.rate, bytesPerSecond, 1, 0);
        default:
            return FormatRecord(core::kTagAmrWideBand, 1, shape_.rate, bytesPerSecond, 1, 0);
    }
}

int32_t BareFile::DurationMs() const {
    return static_cast<int32_t>(std::min<uint64_t>(samples_ * 1000 / shape_.rate, INT32_MAX));
}

std::string BareFile::Container() const {
    switch (kind_) {
        case Kind::kAdts:
            return "ADTS";
        case Kind::kAmrNarrowBand:
            return "AMR";
        case Kind::kAmrWideBand:
            return "AMR-WB";
        default:
            return "G.726";
    }
}

std::string BareFile::Name() const {
    switch (kind_) {
        case Kind::kAdts:
            return "AAC-LC";
        case Kind::kAmrNarrowBand:
            return "AMR-NB";
        case Kind::kAmrWideBand:
            return "AMR-WB";
        default:
            return "G.726 " + std::to_string(bitRate_ / 1000) + " kbit/s";
    }
}

}  // namespace zv::tool
