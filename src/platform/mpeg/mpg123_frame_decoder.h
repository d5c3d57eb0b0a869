// Decodes MPEG audio one whole frame at a time through libmpg123, with its
// own resynchronisation, junk skipping, read-ahead and gapless trimming off:
// every frame handed in gives exactly its samples, or none for a leading
// "Xing"/"Info" frame, or fails. A frame that the finder found behind
// skipped bytes follows a gap, which the library is told of, so that it
// decodes the frame as the mpg123 tool decodes a frame after junk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/mpeg/mpa_frame_finder.h"

struct mpg123_handle_struct;

namespace zv::platform {

class CMpg123FrameDecoder {
public:
    enum class Result { kAudio, kNoAudio, kFailed };

    // Throws std::bad_alloc when the library cannot make a decoder.
    CMpg123FrameDecoder();
    CMpg123FrameDecoder(const CMpg123FrameDecoder&) = delete;
    CMpg123FrameDecoder& operator=(const CMpg123FrameDecoder&) = delete;
    ~CMpg123FrameDecoder();

    // Interleaved signed 16-bit samples of the frame into samples (room for
    // capacity); *count the total over all channels, 0 unless kAudio.
    Result Decode(const MpaFrame& frame, int16_t* samples, size_t capacity, size_t* count);
    // Clears the bit reservoir and the synthesis history; the next frame
    // leads again, wherever it stands.
    void Reset();

private:
    bool Open(const MpaFrame& frame);
    void ClearScratch(const MpaFrame& frame);
    bool FeedAfterGap(const MpaFrame& frame);
    bool DecodeFed(const uint8_t** audio, size_t* bytes);

    mpg123_handle_struct* handle_ = nullptr;
    bool open_ = false;
    bool leading_ = true;
    std::array<uint8_t, kMpaMaxFrameLength> silentFrame_{};
};

}  // namespace zv::platform
