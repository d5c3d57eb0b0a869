// Thin wrapper over one FAAD2 decoder instance: configuration, stream start
// and frame decoding to 16-bit interleaved samples.
#pragma once

#include <cstdint>
#include <memory>

namespace zv::core {

// What one decoded frame reports.
struct FaadFrame {
    const int16_t* pcm = nullptr;  // interleaved samples, owned by the instance
    uint32_t bytesConsumed = 0;
    uint32_t samples = 0;          // all channels together
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t error = 0;            // 0 none
};

class CFaadDecoder {
public:
    // Zero bytes behind every input: the library's bit reader fetches whole
    // words ahead of the bits it parses.
    static constexpr uint32_t kPadding = 64;
    // Largest frame that InitFrame and DecodeFrame take (13-bit ADTS length).
    static constexpr uint32_t kMaxFrameBytes = 8191;
    // Room for the most samples one frame can give: 1024 per channel, twice
    // that when SBR turns up, for the library's 64 channels.
    static constexpr uint32_t kMaxFrameSamples = 2 * 1024 * 64;

    CFaadDecoder();
    ~CFaadDecoder();
    CFaadDecoder(const CFaadDecoder&) = delete;
    CFaadDecoder& operator=(const CFaadDecoder&) = delete;

    // False when the library gave no instance or a buffer is missing.
    bool valid() const { return handle_ != nullptr && frame_ != nullptr && pcm_ != nullptr; }

    // Defaults for streams without ADTS/ADIF headers, 16-bit output, no down
    // matrix, current ADTS format, implicit SBR not upsampled. False when the
    // library refuses them (a default rate of 0, an object type it lacks).
    bool Configure(uint8_t objectType, uint32_t defaultSampleRate);

    // Starts the stream on its first bytes: header bytes to skip, negative on
    // failure (the instance is then renewed, so that it can be started again).
    int32_t Init(uint8_t* buffer, uint32_t size);

    // Decodes the frame at the front of the buffer (size bytes, then at
    // least kPadding zeros).
    FaadFrame Decode(uint8_t* buffer, uint32_t size);

    // Init and Decode on one whole frame of at most kMaxFrameBytes, given to
    // the library from the instance's own buffer with zeros behind it.
    int32_t InitFrame(const uint8_t* frame, uint32_t length);
    FaadFrame DecodeFrame(const uint8_t* frame, uint32_t length);

private:
    uint8_t* Stage(const uint8_t* frame, uint32_t length);

    void* handle_;
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<int16_t[]> pcm_;  // the decoded samples of the last frame
    uint8_t object_type_ = 0;
    uint32_t default_sample_rate_ = 0;
};

}  // namespace zv::core
