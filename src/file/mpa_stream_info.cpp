#include "file/mpa_stream_info.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/mpeg/vbri_header.h"
#include "platform/mpeg/xing_header.h"

namespace zv::file {

namespace {

constexpr uint32_t kMinXingFrameLength = 152;

// Milliseconds of a frame count, unrounded; nothing when they do not fit
// a duration.
std::optional<double> FramesToMs(double frames, const platform::MpaFrameHeader& header) {
    const double ms = frames * header.samplesPerFrame * 1000.0 / header.sampleRate;
    if (!(ms >= 0 && ms < std::numeric_limits<int32_t>::max())) return std::nullopt;
    return ms;
}

}  // namespace

void CMpaStreamInfo::Set(const platform::MpaFrame& first, int64_t inputLength) {
    firstFrameOffset_ = first.position;
    streamLength_ = inputLength < 0 ? -1 : std::max<int64_t>(inputLength - first.position, 0);
    duration_ = -1;
    linearSpan_ = 0;
    hasTable_ = false;
    const double bytesPerFrame = first.header.exactLength;
    if (!(bytesPerFrame > 0)) return;

    std::optional<double> frames;
    if (first.length >= kMinXingFrameLength) {
        const auto xing = platform::ReadXingHeader(first.header, first.data, first.length);
        // A count of 0 or one whose duration overflows is not believed.
        if (xing && xing->frames && *xing->frames > 0 && FramesToMs(*xing->frames, first.header)) frames = *xing->frames;
        if (xing && xing->toc) SetTable(*xing->toc);
        const auto vbri = platform::ReadVbriHeader(first.header, first.data, first.length);
        if (!frames && vbri && vbri->frames > 0 && FramesToMs(vbri->frames, first.header)) frames = vbri->frames;
    }
    double span = frames.value_or(0);
    if (!frames && streamLength_ >= 0) {
        span = static_cast<double>(streamLength_) / bytesPerFrame;
        frames = std::floor(span);
    }
    const auto ms = frames ? FramesToMs(*frames, first.header) : std::nullopt;
    if (!ms) return;
    duration_ = static_cast<int32_t>(*ms);
    // Linear positions follow the length itself, not its whole frames: a
    // stream a byte short of whole frames would otherwise seek late.
    linearSpan_ = FramesToMs(span, first.header).value_or(*ms);
}

void CMpaStreamInfo::SetTable(const std::array<uint8_t, 100>& toc) {
    for (size_t i = 0; i < toc.size(); ++i) table_[i] = static_cast<float>(toc[i] / 256.0);
    table_[100] = 1.0f;
    const float first = table_[0];
    if (first != 0) {
        for (float& e : table_) e = (e - first) / (1 - first);
    }
    hasTable_ = true;
}

std::optional<int64_t> CMpaStreamInfo::BytePosition(int32_t timeMs) const {
    if (timeMs < 0) return std::nullopt;
    if (duration_ < 1 || streamLength_ < 0) {
        if (timeMs == 0) return firstFrameOffset_;
        return std::nullopt;
    }
    const double length = static_cast<double>(streamLength_);
    double position;
    if (hasTable_) {
        const double fraction = static_cast<double>(timeMs) / duration_;
        const float p = std::clamp(static_cast<float>(fraction * 100), 0.0f, 100.0f);
        const size_t i = std::min<size_t>(static_cast<size_t>(p), 99);
        const float f = table_[i] + (table_[i + 1] - table_[i]) * (p - static_cast<float>(i));
        position = std::floor(length * f);
    } else {
        position = std::floor(length * (timeMs / linearSpan_));
    }
    // An out-of-order table or a time past the duration stays inside the stream.
    return static_cast<int64_t>(std::clamp(position, 0.0, length)) + firstFrameOffset_;
}

}  // namespace zv::file
