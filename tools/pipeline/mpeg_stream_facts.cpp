#include "mpeg_stream_facts.h"

#include <array>
#include <vector>

#include "input_file.h"
#include "platform/mpeg/id3v2_tag.h"
#include "platform/mpeg/mpa_frame_header.h"
#include "platform/mpeg/vbri_header.h"
#include "platform/mpeg/xing_header.h"

namespace zv::tool {

namespace {

using platform::MpaFrameHeader;

// Bytes searched for the first frame after the tags.
constexpr uint64_t kSearchBytes = 64 * 1024;
// Headers that must follow one another back to back to count as a stream
// (fewer when the file ends after them).
constexpr int kChainHeaders = 3;
// Frames whose bit rates are compared to tell constant from variable.
constexpr int kRateFrames = 256;
constexpr std::array<const char*, 4> kLayerNames = {"", "I", "II", "III"};

std::optional<MpaFrameHeader> HeaderAt(InputFile& file, uint64_t offset) {
    uint8_t bytes[platform::kMpaHeaderBytes];
    MpaFrameHeader header;
    if (file.ReadAt(offset, bytes, sizeof bytes) != sizeof bytes) return std::nullopt;
    if (!platform::ParseMpaFrameHeader(bytes, &header)) return std::nullopt;
    return header;
}

// The offset after every ID3v2 tag at the start.
uint64_t AfterTags(InputFile& file) {
    uint64_t at = 0;
    for (;;) {
        uint8_t bytes[platform::kId3v2HeaderBytes];
        const size_t n = file.ReadAt(at, bytes, sizeof bytes);
        const std::optional<uint32_t> length = platform::Id3v2TagLength(bytes, n);
        if (!length) return at;
        at += *length;
    }
}

// True when headers of one stream follow back to back from `offset` on, or to the end of the file.
bool Chains(InputFile& file, uint64_t offset, const MpaFrameHeader& first) {
    uint64_t at = offset + first.frameLength;
    for (int i = 1; i < kChainHeaders; ++i) {
        if (at == file.size()) return true;
        const std::optional<MpaFrameHeader> next = HeaderAt(file, at);
        if (!next || !next->SameStream(first)) return false;
        at += next->frameLength;
    }
    return true;
}

std::string HeaderName(InputFile& file, uint64_t offset, const MpaFrameHeader& first) {
    std::vector<uint8_t> frame(first.frameLength);
    frame.resize(file.ReadAt(offset, frame.data(), frame.size()));
    switch (platform::FindXingTag(first, frame.data(), frame.size())) {
        case platform::XingTag::kXing: return "Xing";
        case platform::XingTag::kInfo: return "Info";
        case platform::XingTag::kNone: break;
    }
    return platform::ReadVbriHeader(first, frame.data(), frame.size()) ? "VBRI" : "none";
}

// The bit rate shared by the first frames of the stream, 0 when they differ.
uint32_t CommonBitRate(InputFile& file, uint64_t offset, const MpaFrameHeader& first) {
    uint64_t at = offset;
    for (int i = 0; i < kRateFrames; ++i) {
        const std::optional<MpaFrameHeader> h = HeaderAt(file, at);
        if (!h || !h->SameStream(first)) break;
        if (h->bitrateKbps != first.bitrateKbps) return 0;
        at += h->frameLength;
    }
    return first.bitrateKbps;
}

}  // namespace

std::string MpegStreamFacts::Name() const {
    return "MPEG-" + version + " layer " + kLayerNames[static_cast<size_t>(layer)];
}

std::optional<MpegStreamFacts> MpegStreamFacts::Read(InputFile& file) {
    const uint64_t start = AfterTags(file);
    for (uint64_t at = start; at < start + kSearchBytes && at < file.size(); ++at) {
        const std::optional<MpaFrameHeader> first = HeaderAt(file, at);
        if (!first || !Chains(file, at, *first)) continue;
        MpegStreamFacts facts;
        facts.version = first->mpeg1 ? "1" : first->mpeg25 ? "2.5" : "2";
        facts.layer = first->layer;
        facts.rate = first->sampleRate;
        facts.channels = static_cast<uint16_t>(first->Channels());
        facts.header = HeaderName(file, at, *first);
        // The frame holding a Xing or Info header carries no audio.
        const uint64_t audio = facts.header == "none" ? at : at + first->frameLength;
        const std::optional<MpaFrameHeader> firstAudio = HeaderAt(file, audio);
        facts.bitRateKbps = facts.header == "Xing" || !firstAudio ? 0 : CommonBitRate(file, audio, *firstAudio);
        return facts;
    }
    return std::nullopt;
}

}  // namespace zv::tool
