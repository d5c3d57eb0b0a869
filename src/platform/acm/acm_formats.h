// Checks of the format records that the conversion drivers accept.
#pragma once

#include <cstdint>

#include "core/format_tags.h"
#include "core/ima_adpcm_block_coder.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

// Sampling rates and channel counts of the PCM that the converter takes.
inline constexpr uint32_t kMinPcmRate = 1000;
inline constexpr uint32_t kMaxPcmRate = 384000;
inline constexpr uint16_t kMaxPcmChannels = 8;

inline bool SupportedPcmRate(uint32_t rate) { return rate >= kMinPcmRate && rate <= kMaxPcmRate; }

// Linear PCM the converter reads: integer samples of 8 (unsigned), 16, 24 or
// 32 bits under tag 1, IEEE float of 32 or 64 bits under tag 3; 1 to 8
// channels, a supported rate, block align and byte rate that follow from them.
inline bool ReadablePcm(const WAVEFORMATEX& f) {
    const uint16_t bits = f.wBitsPerSample;
    const bool integer = f.wFormatTag == core::kTagPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool real = f.wFormatTag == core::kTagIeeeFloat && (bits == 32 || bits == 64);
    if (!(integer || real) || f.nChannels == 0 || f.nChannels > kMaxPcmChannels) return false;
    if (!SupportedPcmRate(f.nSamplesPerSec)) return false;
    const uint32_t align = f.nChannels * bits / 8u;
    return f.nBlockAlign == align && f.nAvgBytesPerSec == f.nSamplesPerSec * align;
}

// PCM the converter writes: 8 or 16 bits, 1 to 8 channels.
inline bool WritablePcm(const WAVEFORMATEX& f) {
    return ReadablePcm(f) && f.wFormatTag == core::kTagPcm && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

// The PCM side of the codecs' conversions: 8 or 16 bits, mono or stereo.
inline bool ValidPcm(const WAVEFORMATEX& f) { return WritablePcm(f) && f.nChannels <= 2; }

// 16-bit PCM with the channels and rate of a coded format.
inline bool Pcm16Matching(const WAVEFORMATEX& pcm, const WAVEFORMATEX& coded) {
    return ValidPcm(pcm) && pcm.wBitsPerSample == 16 && pcm.nChannels == coded.nChannels &&
           pcm.nSamplesPerSec == coded.nSamplesPerSec;
}

// The extra bytes that follow the fixed part of a record.
inline const uint8_t* ExtraBytes(const WAVEFORMATEX& f) {
    return reinterpret_cast<const uint8_t*>(&f) + sizeof(WAVEFORMATEX);
}

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Samples per block of an IMA ADPCM record (mono or stereo, 4 bits): the
// value its extra bytes carry, else the most its block align holds; 0 when
// the record is not usable.
inline int32_t ImaAdpcmSamplesPerBlock(const WAVEFORMATEX& f) {
    if (f.wFormatTag != core::kTagImaAdpcm || (f.nChannels != 1 && f.nChannels != 2)) return 0;
    if (f.wBitsPerSample != 4 || f.nSamplesPerSec == 0) return 0;
    const int32_t most = core::ImaAdpcmBlockCoder::SamplesPerBlock(f.nBlockAlign, f.nChannels);
    if (f.cbSize < 2) return most;
    const int32_t carried = ReadLe16(ExtraBytes(f));
    return carried <= most ? carried : 0;
}

// Code bits of a G.726 record: its bits per sample when 2..5, else (tag 100)
// what its byte rate gives at its sampling rate; 0 when neither fits.
inline int32_t G726CodeBits(const WAVEFORMATEX& f) {
    if (f.wBitsPerSample >= 2 && f.wBitsPerSample <= 5) return f.wBitsPerSample;
    if (f.wFormatTag != core::kTagG726 || f.nSamplesPerSec == 0) return 0;
    const uint64_t bits = uint64_t{f.nAvgBytesPerSec} * 8 / f.nSamplesPerSec;
    return bits >= 2 && bits <= 5 ? static_cast<int32_t>(bits) : 0;
}

}  // namespace zv::platform
