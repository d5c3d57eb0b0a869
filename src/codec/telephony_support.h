// Pieces shared by the G.711 and G.726 codec objects: the format record
// copy, sample doubling and engine calls on byte buffers of any alignment.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "codec/sample_doubling.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

// The first 20 bytes of a format record: the fixed part and the first extra
// word (0 when the record has fewer than 2 extra bytes, which are not read).
struct FormatCopy {
    WAVEFORMATEX format;
    uint16_t firstExtra;
};

// A heap copy of the record, or null when the allocation fails.
inline std::unique_ptr<FormatCopy> CopyFormat(const WAVEFORMATEX& record) {
    std::unique_ptr<FormatCopy> copy(new (std::nothrow) FormatCopy{});
    if (copy == nullptr) return copy;
    std::memcpy(&copy->format, &record, sizeof(WAVEFORMATEX));
    if (record.cbSize >= 2) {
        std::memcpy(&copy->firstExtra, reinterpret_cast<const uint8_t*>(&record) + sizeof(WAVEFORMATEX), 2);
    }
    return copy;
}

// Replaces the two copies held from an earlier Open by copies of src and
// dst; false (both released) when an allocation fails.
inline bool ReplaceFormatCopies(const WAVEFORMATEX& src, const WAVEFORMATEX& dst,
                                std::unique_ptr<FormatCopy>& source, std::unique_ptr<FormatCopy>& destination) {
    source.reset();
    destination.reset();
    std::unique_ptr<FormatCopy> newSource = CopyFormat(src);
    std::unique_ptr<FormatCopy> newDestination = CopyFormat(dst);
    if (newSource == nullptr || newDestination == nullptr) return false;
    source = std::move(newSource);
    destination = std::move(newDestination);
    return true;
}

// a / b truncated, 0 when b is 0.
inline uint32_t RateQuotient(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }

// Bounce buffers for 16-bit samples that do not start on a 2-byte boundary:
// whole multiples of every packing group (2, 4 and 8 samples; 1, 3 and 5 bytes).
constexpr int32_t kBounceSamples = 960;
constexpr int32_t kBounceBytes = 240;

// Runs encode(samples, count, out) -> bytes over `count` 16-bit samples held
// at `src`; returns the bytes written.
template <typename Encode>
int32_t EncodeFromBytes(const uint8_t* src, int32_t count, uint8_t* dst, Encode encode) {
    if (src == nullptr || dst == nullptr) return 0;
    if (reinterpret_cast<uintptr_t>(src) % alignof(int16_t) == 0) {
        return encode(reinterpret_cast<const int16_t*>(src), count, dst);
    }
    int16_t bounce[kBounceSamples];
    int32_t written = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t n = count - done < kBounceSamples ? count - done : kBounceSamples;
        std::memcpy(bounce, src + 2 * static_cast<size_t>(done), 2 * static_cast<size_t>(n));
        written += encode(bounce, n, dst + written);
        done += n;
    }
    return written;
}

// Runs decode(in, bytes, samples) -> samples over `bytes` code bytes into
// 16-bit samples at `dst`; returns the samples written.
template <typename Decode>
int32_t DecodeToBytes(const uint8_t* src, int32_t bytes, uint8_t* dst, Decode decode) {
    if (src == nullptr || dst == nullptr) return 0;
    if (reinterpret_cast<uintptr_t>(dst) % alignof(int16_t) == 0) {
        return decode(src, bytes, reinterpret_cast<int16_t*>(dst));
    }
    int16_t bounce[kBounceSamples];
    int32_t samples = 0;
    for (int32_t done = 0; done < bytes;) {
        const int32_t n = bytes - done < kBounceBytes ? bytes - done : kBounceBytes;
        const int32_t decoded = decode(src + done, n, bounce);
        std::memcpy(dst + 2 * static_cast<size_t>(samples), bounce, 2 * static_cast<size_t>(decoded));
        samples += decoded;
        done += n;
    }
    return samples;
}

}  // namespace zv::codec
