// One noise suppression channel: a stream of mono PCM, either 8000 Hz with
// unsigned 8-bit samples or 16000 Hz with signed 16-bit samples, cleaned
// frame by frame by the speexdsp preprocessor (noise suppression and
// dereverberation).
#pragma once

#include <array>
#include <cstdint>

struct SpeexPreprocessState_;

namespace zv::denoise {

class DenoiseChannel {
public:
    // Samples the frame buffer holds; longer first calls halve until they fit.
    static constexpr uint32_t kFrameCapacity = 400;

    DenoiseChannel(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra);
    ~DenoiseChannel();
    DenoiseChannel(const DenoiseChannel&) = delete;
    DenoiseChannel& operator=(const DenoiseChannel&) = delete;

    // Cleans the whole frames among `bytes` bytes from src into dst (which may
    // be src); a null src asks how many bytes such a call would process. The
    // first call long enough fixes the frame size. Returns the bytes processed.
    uint32_t Process(const uint8_t* src, uint32_t bytes, uint8_t* dst);

private:
    bool Initialise(uint32_t bytes);
    // Bytes per sample of a usable shape, 0 for any other rate and width.
    uint32_t SampleBytes() const;
    void Process8(const uint8_t* src, uint32_t frames, uint8_t* dst);
    void Process16(const uint8_t* src, uint32_t frames, uint8_t* dst);

    SpeexPreprocessState_* preprocessor_ = nullptr;
    int32_t denoise_ = 1;
    int32_t dereverb_ = 1;
    float dereverbDecay_ = 0.4f;
    float dereverbLevel_ = 0.3f;
    std::array<int16_t, kFrameCapacity> frame_{};
    bool initialised_ = false;
    uint32_t samplesPerSec_;
    uint32_t bitsPerSample_;
    [[maybe_unused]] uint32_t extra_;  // kept with the channel; nothing reads it
    uint32_t frameSize_ = 0;           // samples per frame, 200..399 once initialised
};

}  // namespace zv::denoise
