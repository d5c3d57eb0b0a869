// Helpers shared by the test programs: format records, conversion headers,
// fixture files and signal measures.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

namespace zv::test {

// Canonical PCM record.
inline WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A format record followed by its extra bytes, as callers lay it out in memory.
class FormatWithExtra {
public:
    FormatWithExtra(const WAVEFORMATEX& fixed, const std::vector<uint8_t>& extra)
        : bytes_(sizeof(WAVEFORMATEX) + extra.size()) {
        WAVEFORMATEX head = fixed;
        head.cbSize = static_cast<uint16_t>(extra.size());
        std::memcpy(bytes_.data(), &head, sizeof(head));
        if (!extra.empty()) std::memcpy(bytes_.data() + sizeof(head), extra.data(), extra.size());
    }
    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
};

// A conversion header over the two buffers, used lengths 0.
inline ACMSTREAMHEADER StreamHeader(const void* src, uint32_t srcLength, void* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = static_cast<uint8_t*>(const_cast<void*>(src));
    h.cbSrcLength = srcLength;
    h.pbDst = static_cast<uint8_t*>(dst);
    h.cbDstLength = dstLength;
    return h;
}

// A UTF-16 path as KtAudioOpenW takes it (wchar_t on Windows).
inline std::basic_string<ZvWideChar> WidePath(const std::u16string& path) { return {path.begin(), path.end()}; }

inline std::string FixturePath(const std::string& name) { return std::string(ZV_FIXTURES_DIR) + "/" + name; }

// Whole contents of a fixture file (empty when missing).
inline std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian 16-bit samples of a byte buffer.
inline std::vector<int16_t> Samples16(const uint8_t* bytes, size_t length) {
    std::vector<int16_t> samples(length / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes, samples.size() * 2);
    return samples;
}

inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) { return Samples16(bytes.data(), bytes.size()); }

// Where a G.726 reconstruction leaves the 16-bit range, spandsp's decoder
// wraps it and ours saturates: the one way the two may differ.
inline bool SpandspWrapped(int16_t ours, int16_t spandsp) {
    return ours != spandsp && std::abs(ours) >= 32764 && (ours > 0) != (spandsp > 0);
}

// Signal-to-noise ratio in dB of `actual` against `reference` over [begin, end).
inline double SnrDb(const std::vector<double>& reference, const std::vector<double>& actual, size_t begin, size_t end) {
    double signal = 0, noise = 0;
    for (size_t i = begin; i < end; ++i) {
        signal += reference[i] * reference[i];
        noise += (reference[i] - actual[i]) * (reference[i] - actual[i]);
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

}  // namespace zv::test
