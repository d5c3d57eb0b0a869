// Thin wrapper over one FAAD2 decoder instance: configuration, stream start
// and frame decoding to 16-bit interleaved samples.
#pragma once

#include <cstdint>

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
    CFaadDecoder();
    ~CFaadDecoder();
    CFaadDecoder(const CFaadDecoder&) = delete;
    CFaadDecoder& operator=(const CFaadDecoder&) = delete;

    // False when the library gave no instance.
    bool valid() const { return handle_ != nullptr; }

    // Defaults for streams without ADTS/ADIF headers, 16-bit output, no down
    // matrix, current ADTS format, implicit SBR not upsampled. False when the
    // library refuses them (a default rate of 0, an object type it lacks).
    bool Configure(uint8_t objectType, uint32_t defaultSampleRate);

    // Starts the stream on its first bytes: header bytes to skip, negative on
    // failure (the instance is then renewed, so that it can be started again).
    int32_t Init(uint8_t* buffer, uint32_t size);

    // Decodes the frame at the front of the buffer.
    FaadFrame Decode(uint8_t* buffer, uint32_t size);

private:
    void* handle_;
    uint8_t object_type_ = 0;
    uint32_t default_sample_rate_ = 0;
};

}  // namespace zv::core
