// Thin wrapper over one libgsm decoder instance in the WAV #49 packing.
#pragma once

#include <cstdint>

namespace zv::core {

// One block of the WAV #49 layout holds two GSM 06.10 full-rate frames of
// 260 bits, packed least significant bit first:
//   bytes 0..31 and the low nibble of byte 32    first frame (160 samples)
//   high nibble of byte 32 and bytes 33..64      second frame (160 samples)
class CGsmDecoder {
public:
    static constexpr uint32_t kBlockBytes = 65;
    static constexpr uint32_t kFrameSamples = 160;
    static constexpr uint32_t kBlockSamples = 2 * kFrameSamples;

    CGsmDecoder();
    ~CGsmDecoder();
    CGsmDecoder(const CGsmDecoder&) = delete;
    CGsmDecoder& operator=(const CGsmDecoder&) = delete;

    // False when the library gave no instance.
    bool valid() const { return handle_ != nullptr; }

    // Starts a new signal with a fresh instance (filter memories cleared,
    // first frame of a block next); false when the library gives none.
    bool Reset();

    // Decodes one block of kBlockBytes into kBlockSamples samples; false
    // without an instance.
    bool DecodeBlock(const uint8_t* block, int16_t* samples);

private:
    void* handle_ = nullptr;
};

}  // namespace zv::core
