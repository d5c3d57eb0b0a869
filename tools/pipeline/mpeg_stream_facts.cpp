#include "mpeg_stream_facts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "input_file.h"
#include "tool_error.h"
#include "platform/mpeg/id3v2_tag.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/trailing_tags.h"
#include "platform/mpeg/vbri_header.h"
#include "platform/mpeg/xing_header.h"

namespace zv::tool {

namespace {

using platform::CMpaFrameFinder;
using platform::MpaFrame;
using platform::MpaFrameHeader;

// Frames whose bit rates are compared to tell constant from variable.
constexpr int kRateFrames = 256;
constexpr std::array<const char*, 4> kLayerNames = {"", "I", "II", "III"};

// The first bytes of the RIFF forms that the WAV reader takes.
constexpr std::array<const char*, 3> kRiffIds = {"RIFF", "RIFX", "RF64"};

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

// The frames of the audio between the tags at the start and those at the
// end, found as the library's reader finds them.
class FrameSource {
public:
    explicit FrameSource(InputFile& file) : file_(file), at_(AfterTags(file)) {
        const auto length = static_cast<int64_t>(file.size());
        const auto readAt = [&file](int64_t position, uint8_t* buffer, size_t count) {
            return position >= 0 && file.ReadAt(static_cast<uint64_t>(position), buffer, count) == count;
        };
        end_ = static_cast<uint64_t>(platform::AudioEndBeforeTrailingTags(static_cast<int64_t>(at_), length, readAt));
        finder_.Reset(static_cast<int64_t>(at_));
    }

    bool Next(MpaFrame* frame) {
        while (!finder_.NextFrame(frame)) {
            if (finder_.GaveUp() || finder_.InputEnded()) return false;
            const size_t want = at_ < end_ ? static_cast<size_t>(std::min<uint64_t>(finder_.Room(), end_ - at_)) : 0;
            const size_t got = want == 0 ? 0 : file_.ReadAt(at_, piece_.data(), want);
            at_ += finder_.Feed(piece_.data(), got);
            if (got < want || at_ >= end_) finder_.EndInput();
        }
        return true;
    }

private:
    InputFile& file_;
    uint64_t at_;
    uint64_t end_ = 0;
    CMpaFrameFinder finder_;
    std::vector<uint8_t> piece_ = std::vector<uint8_t>(CMpaFrameFinder::kMaxFeedBytes);
};

std::string HeaderName(const MpaFrame& first) {
    switch (platform::FindXingTag(first.header, first.data, first.length)) {
        case platform::XingTag::kXing: return "Xing";
        case platform::XingTag::kInfo: return "Info";
        case platform::XingTag::kNone: break;
    }
    return platform::ReadVbriHeader(first.header, first.data, first.length) ? "VBRI" : "none";
}

// The bit rate shared by the first audio frames, 0 when they differ.
uint32_t CommonBitRate(FrameSource& frames, const MpaFrame& firstAudio) {
    const uint32_t rate = firstAudio.header.bitrateKbps;
    MpaFrame frame;
    for (int i = 1; i < kRateFrames && frames.Next(&frame); ++i) {
        if (frame.header.bitrateKbps != rate) return 0;
    }
    return rate;
}

}  // namespace

std::string MpegStreamFacts::Name() const {
    return "MPEG-" + version + " layer " + kLayerNames[static_cast<size_t>(layer)];
}

std::optional<MpegStreamFacts> MpegStreamFacts::Read(InputFile& file) {
    FrameSource frames(file);
    MpaFrame first;
    if (!frames.Next(&first)) return std::nullopt;
    const MpaFrameHeader& h = first.header;
    MpegStreamFacts facts;
    facts.version = h.mpeg1 ? "1" : h.mpeg25 ? "2.5" : "2";
    facts.layer = h.layer;
    facts.rate = h.sampleRate;
    facts.channels = static_cast<uint16_t>(h.Channels());
    facts.header = HeaderName(first);
    if (facts.header == "Xing") return facts;  // variable by its own account
    // The frame holding an "Info" or "VBRI" header carries no audio.
    MpaFrame audio = first;
    if (facts.header != "none" && !frames.Next(&audio)) return facts;
    facts.bitRateKbps = CommonBitRate(frames, audio);
    return facts;
}

std::optional<MpegStreamFacts> MpegStreamFacts::OfMpegFile(InputFile& file) {
    char id[4] = {};
    file.ReadAt(0, reinterpret_cast<uint8_t*>(id), sizeof id);
    for (const char* riff : kRiffIds) {
        if (std::memcmp(id, riff, sizeof id) == 0) return std::nullopt;
    }
    return Read(file);
}

std::optional<MpegStreamFacts> MpegStreamFacts::OfMpegFile(const std::string& path) {
    try {
        InputFile file(path);
        return OfMpegFile(file);
    } catch (const ToolError&) {
        return std::nullopt;  // the readers say why when they open it
    }
}

}  // namespace zv::tool
