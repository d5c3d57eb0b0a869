// AAC-LC encoding engine with the calls and configuration record of the FAAC
// encoder, over libavcodec's native AAC encoder. Frames come out raw or as
// ADTS frames whose 7-byte header is written here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zv::platform {
struct AvCodecLibrary;
}

namespace zv::codec {

// The encoder's configuration record (FAAC's fields).
struct AacEncConfiguration {
    uint32_t mpegVersion = 0;    // 0 MPEG-4, 1 MPEG-2 (ADTS ID bit)
    uint32_t aacObjectType = 2;  // 2 LC, the only type coded
    uint32_t allowMidside = 1;   // mid/side stereo allowed
    uint32_t useLfe = 0;         // kept for the record; the channel layout decides
    uint32_t useTns = 0;         // temporal noise shaping
    uint32_t bitRate = 0;        // bits per second per channel; 0 codes by quality
    uint32_t bandWidth = 0;      // cutoff in Hz; 0 leaves it to the engine
    uint32_t quantqual = 100;    // quality when bitRate is 0 (100 = default)
    uint32_t outputFormat = 1;   // 0 raw blocks, 1 ADTS frames
    uint32_t inputFormat = 4;    // 4 float samples on the 16-bit scale
    uint32_t shortctl = 0;       // block switching is always the engine's own
};

inline constexpr uint32_t kAacObjectTypeLc = 2;
inline constexpr uint32_t kAacOutputAdts = 1;
inline constexpr uint32_t kAacInputFloat = 4;
// Frames an engine holds at most: one frame call's, or the drain's two, plus one.
inline constexpr size_t kAacQueuedFrames = 3;

class CAacLcEngine {
public:
    // An engine for one of the 13 AAC rates and 1..6 channels (ADTS channel
    // configurations 1..6), else null; null too when libavcodec cannot be
    // loaded. Reports the samples (all channels) of
    // one input frame, 1024 x channels, and the largest output of one call:
    // two frames, because the drain releases the last two at once.
    static std::unique_ptr<CAacLcEngine> Open(uint32_t sampleRate, uint32_t channels, uint32_t* inputSamples,
                                              uint32_t* maxOutputBytes);
    ~CAacLcEngine();
    CAacLcEngine(const CAacLcEngine&) = delete;
    CAacLcEngine& operator=(const CAacLcEngine&) = delete;

    // The record to edit in place before SetConfiguration.
    AacEncConfiguration* GetCurrentConfiguration() { return &pending_config_; }

    // Applies the record; false (the engine unchanged) for an object type
    // other than LC, more than 6144 bits per channel and 1024-sample frame,
    // an input format other than float, or an output format other than 0/1.
    bool SetConfiguration(const AacEncConfiguration* config);

    // Encodes one frame of interleaved samples (count = input samples), or
    // drains with count 0. Returns the bytes of the whole frames written (0
    // while the engine fills its look-ahead), -1 on failure. The first drain
    // call releases every frame still held.
    int32_t Encode(const float* samples, uint32_t count, uint8_t* out, uint32_t outSize);

    // Starts a new segment: look-ahead filled again, draining allowed again.
    // False when the engine could not be reopened (every later call fails).
    bool ResetCounters();

    // Frames at the start of a segment that carry the engine's priming
    // rather than input: a segment of N output frames holds N minus these.
    uint32_t PrimingFrames() const { return priming_frames_; }

private:
    CAacLcEngine(const platform::AvCodecLibrary& av, uint32_t sampleRate, uint32_t channels);
    bool OpenContext(const AacEncConfiguration& config);
    void CloseContext();
    bool SendFrame(const float* samples, uint32_t count);
    bool CollectPackets();
    bool QueueFrame(const uint8_t* data, uint32_t size);
    int32_t WriteQueued(uint8_t* out, uint32_t outSize);

    const platform::AvCodecLibrary& av_;
    uint32_t sample_rate_;
    uint32_t channels_;
    uint32_t frame_max_;  // largest frame with its header
    AacEncConfiguration config_;
    AacEncConfiguration pending_config_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    uint32_t priming_frames_ = 0;
    bool flushed_ = false;
    std::vector<uint8_t> queue_;  // frames waiting for an output buffer
    uint32_t queued_bytes_ = 0;
    std::array<uint32_t, kAacQueuedFrames> queued_sizes_{};
    size_t queued_frames_ = 0;
};

}  // namespace zv::codec
