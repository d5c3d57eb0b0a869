// What the first frame and the input length tell of an MPEG audio stream:
// its duration and the byte position of a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/mpeg/mpa_frame_finder.h"

namespace zv::file {

class CMpaStreamInfo {
public:
    // From the first frame and the input length (-1 when unknown). The
    // duration comes from the frame count of a "Xing" header, else of a
    // "VBRI" header, else from the stream length over the exact frame length.
    void Set(const platform::MpaFrame& first, int64_t inputLength);

    int64_t StreamLength() const { return streamLength_; }
    int64_t FirstFrameOffset() const { return firstFrameOffset_; }
    int32_t Duration() const { return duration_; }
    bool HasTable() const { return hasTable_; }
    // Input position for a time in ms: from the seek table, else linear.
    // Nothing when the duration or the stream length is unknown, except for 0.
    std::optional<int64_t> BytePosition(int32_t timeMs) const;

private:
    void SetTable(const std::array<uint8_t, 100>& toc);

    int64_t streamLength_ = -1;  // bytes from the first frame on
    int64_t firstFrameOffset_ = 0;
    int32_t duration_ = -1;
    double linearSpan_ = 0;  // ms the stream length stands for, unrounded
    bool hasTable_ = false;
    std::array<float, 101> table_{};  // fraction of the stream length by percent of the duration
};

}  // namespace zv::file
