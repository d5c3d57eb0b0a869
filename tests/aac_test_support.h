// Helpers of the AAC tests: ADTS frame lengths, libfaad2 reference digests,
// decoding through libfaad2 directly and the AAC records.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/faad_decoder.h"
#include "test_support.h"

namespace zv::test {

// Lengths of the ADTS frames of a buffer (stops at the first non-frame).
inline std::vector<uint32_t> AdtsFrameLengths(const uint8_t* data, size_t size) {
    std::vector<uint32_t> lengths;
    size_t at = 0;
    while (size - at >= 7 && data[at] == 0xFF && (data[at + 1] & 0xF6) == 0xF0) {
        const uint32_t length = ((data[at + 3] & 3u) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5);
        if (length < 7 || size - at < length) break;
        lengths.push_back(length);
        at += length;
    }
    return lengths;
}

// The stream with the whole of another spliced in after its first `frames` frames.
inline std::vector<uint8_t> Spliced(const std::vector<uint8_t>& stream, size_t frames, const std::vector<uint8_t>& other) {
    size_t at = 0;
    const std::vector<uint32_t> lengths = AdtsFrameLengths(stream.data(), stream.size());
    for (size_t i = 0; i < frames && i < lengths.size(); ++i) at += lengths[i];
    std::vector<uint8_t> out(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), other.begin(), other.end());
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end());
    return out;
}

// FNV-1a 64-bit hash of bytes, as tests/fixtures/aac/faad_reference.c prints it.
inline uint64_t Fnv1a64(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

struct ReferenceDigest {
    uint64_t samples = 0;
    uint64_t hash = 0;
};

// "samples N fnv1a64 HEX" written by the reference program.
inline ReferenceDigest ReadDigest(const std::string& name) {
    std::ifstream in(FixturePath(name));
    std::string word, hex;
    ReferenceDigest digest;
    in >> word >> digest.samples >> word >> hex;
    digest.hash = hex.empty() ? 0 : std::stoull(hex, nullptr, 16);
    return digest;
}

// Decodes an ADTS stream with libfaad2 directly, keeping `channels` channels.
inline std::vector<int16_t> FaadDecode(std::vector<uint8_t> aac, uint32_t rate, uint32_t channels) {
    std::vector<int16_t> pcm;
    core::CFaadDecoder faad;
    if (aac.empty() || !faad.Configure(2, rate)) return pcm;
    const int32_t skipped = faad.Init(aac.data(), static_cast<uint32_t>(aac.size()));
    if (skipped < 0) return pcm;
    size_t at = static_cast<size_t>(skipped);
    while (at < aac.size()) {
        const core::FaadFrame frame = faad.Decode(aac.data() + at, static_cast<uint32_t>(aac.size() - at));
        if (frame.error != 0 || frame.bytesConsumed == 0) break;
        for (uint32_t f = 0; frame.channels != 0 && f < frame.samples / frame.channels; ++f) {
            for (uint32_t ch = 0; ch < channels; ++ch) pcm.push_back(frame.pcm[f * frame.channels + ch % frame.channels]);
        }
        at += frame.bytesConsumed;
    }
    return pcm;
}

// AAC format record without extra bytes.
inline WAVEFORMATEX AacFormat(uint32_t rate, uint16_t channels, uint32_t avgBytesPerSec) {
    WAVEFORMATEX f{};
    f.wFormatTag = 0x4147;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = avgBytesPerSec;
    return f;
}

// A deterministic test signal: a chirp with some noise, 16-bit interleaved.
inline std::vector<int16_t> TestSignal(size_t frames, uint32_t channels, uint32_t rate) {
    std::vector<int16_t> pcm(frames * channels);
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = std::sin(2 * M_PI * (300 + 200 * ch) * t * (1 + t));
            pcm[i * channels + ch] = static_cast<int16_t>(9000 * tone + static_cast<int32_t>(noise >> 24) - 128);
        }
    }
    return pcm;
}

// Signal-to-noise ratio in dB of decoded against input over whole arrays.
inline double SnrDb(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded, size_t begin, size_t end) {
    std::vector<double> a(input.begin(), input.end()), b(decoded.begin(), decoded.end());
    return SnrDb(a, b, begin, end);
}

}  // namespace zv::test
