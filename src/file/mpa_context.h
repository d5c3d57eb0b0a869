// The MPEG audio decoding context: finds the frames of its input, decodes
// them to 16-bit PCM and keeps the time and format of what it delivers.
// An input that can seek and reports its length is indexed at the start
// (one pass over the frame headers, no decoding): its duration is that of
// its frames, and a seek lands on the frame that holds the time asked, with
// the frames before it decoded unseen to refill the bit reservoir. Other
// inputs take their duration from a "Xing" frame count or the length over
// the first frame's size, and seek by byte position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "file/dec_mpa_file_access.h"
#include "file/mpa_callbacks.h"
#include "file/mpa_frame_index.h"
#include "file/mpa_stream_info.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/mpg123_frame_decoder.h"

namespace zv::file {

// Sample type 0: signed 16-bit native samples, channels interleaved.
struct MpaOutputFormat {
    int32_t sampleType = 0;
    int32_t samplesPerSec = 0;
    int32_t channels = 0;
};

class CMpaContext {
public:
    CMpaContext(const MpaCallbacks& callbacks, void* user);
    CMpaContext(const CMpaContext&) = delete;
    CMpaContext& operator=(const CMpaContext&) = delete;
    // Calls the close hook first.
    ~CMpaContext();

    void SetCloseHook(void (*hook)(void*), void* handle) {
        closeHook_ = hook;
        closeHandle_ = handle;
    }

    // Up to size bytes of whole sample frames into buffer. Without a buffer
    // the next frame is counted, not decoded, and *bytes says what decoding
    // it would deliver.
    int32_t Decode(uint8_t* buffer, int32_t size, int32_t* bytes);
    int32_t SeekToTime(int32_t timeMs);
    int32_t Duration(int32_t* timeMs);
    // Of the next byte to deliver.
    int32_t Time() const;
    const MpaOutputFormat& OutputFormat() const { return format_; }
    // Memory the frame index holds; 0 when the input was not indexed.
    size_t IndexBytes() const { return index_.MemoryBytes(); }

private:
    static constexpr size_t kOutputSamples = 4608;
    static constexpr int32_t kReadBytes = 4096;

    int32_t Start();
    // Passes over every ID3v2 tag at the input position.
    void SkipId3v2Tags();
    bool SkipId3v2();
    // Where the audio ends before the tags at the end of a seekable input.
    void FindAudioEnd(int64_t start);
    // One pass over the frames from start; the index holds when it reached
    // the end of the audio without error.
    void BuildIndex(int64_t start);
    // Feeds the finder from the input until it holds a frame.
    bool FindFrame(platform::CMpaFrameFinder& finder, platform::MpaFrame* frame);
    int32_t SeekToFrame(uint32_t frame);
    void ClearOutput();
    int32_t TakeNextFrame(bool counting);
    // The frame of pending_ into the output frame: decoded, counted or silent.
    void ProcessFrame(size_t samples, int channels, uint32_t rate);
    void SetFormat(int channels, uint32_t rate);

    std::array<int16_t, kOutputSamples> output_{};
    int currentChannels_ = 0;
    uint32_t currentRate_ = 0;
    CDecMPAFileAccess input_;
    size_t outputCount_ = 0;  // bytes
    size_t outputTaken_ = 0;
    size_t bytesPerSampleFrame_ = 1;
    double currentTime_ = 0;
    double bufferStartTime_ = 0;
    double frameEndTime_ = 0;
    MpaOutputFormat format_;
    bool firstFrame_ = true;
    bool started_ = false;
    bool startFailed_ = false;
    bool framePending_ = false;
    bool decoderResetPending_ = false;
    bool inputDone_ = false;  // the finder was fed the last byte of the audio
    int64_t audioEnd_ = -1;   // input position of the trailing tags, -1 unknown
    int64_t readLimit_ = -1;  // no byte at or past it is read, -1 none
    bool indexed_ = false;
    CMpaFrameIndex index_;
    platform::MpaFrameHeader indexHeader_;  // of the first frame
    uint32_t prerollFrames_ = 0;
    int32_t indexDuration_ = -1;
    platform::CMpaFrameFinder finder_;
    platform::CMpg123FrameDecoder decoder_;
    platform::MpaFrame pending_;
    CMpaStreamInfo info_;
    void (*closeHook_)(void*) = nullptr;
    void* closeHandle_ = nullptr;
};

}  // namespace zv::file
