// Splits a fuzzer input into parameters and payload: parameters are taken
// from the end of the input, the payload is what remains at the front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zidovave/zidovave.h"

namespace zv::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // An integer built from up to sizeof(T) trailing bytes (0 when exhausted).
    template <typename T>
    T Take() {
        T value = 0;
        for (size_t i = 0; i < sizeof(T) && size_ > 0; ++i) {
            value = static_cast<T>((static_cast<uint64_t>(value) << 8) | data_[--size_]);
        }
        return value;
    }

    // A value in [low, high].
    template <typename T>
    T TakeInRange(T low, T high) {
        const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
        return static_cast<T>(static_cast<uint64_t>(low) + Take<uint32_t>() % span);
    }

    // Takes n bytes from the front (fewer when the input is shorter).
    const uint8_t* TakeBytes(size_t& n) {
        if (n > size_) n = size_;
        const uint8_t* bytes = data_;
        data_ += n;
        size_ -= n;
        return bytes;
    }

    const uint8_t* rest() const { return data_; }
    size_t remaining() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// The PCM a recording reader is asked for, from trailing bytes: 1 or 2
// channels, one of the rates, 8 or 16 bits.
struct ReaderOutput {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};

inline ReaderOutput TakeReaderOutput(FuzzInput& input) {
    static constexpr uint32_t kRates[] = {8000, 16000, 11025, 44100, 48000, 22050};
    ReaderOutput out{};
    out.channels = input.TakeInRange<uint16_t>(1, 2);
    out.rate = kRates[input.Take<uint8_t>() % (sizeof(kRates) / sizeof(kRates[0]))];
    out.bits = (input.Take<uint8_t>() & 1) != 0 ? 8 : 16;
    return out;
}

// A conversion header over the two buffers, nothing used yet.
inline ACMSTREAMHEADER StreamHeader(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(src);
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

}  // namespace zv::fuzz
