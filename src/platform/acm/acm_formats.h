// Checks of the format records that the conversion drivers accept.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/format_tags.h"
#include "core/ima_adpcm_block_coder.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

// Rates outside 8000..48000 Hz that AAC also uses (ISO/IEC 14496-3).
inline constexpr std::array<uint32_t, 4> kOtherAacRates = {7350, 64000, 88200, 96000};

inline bool SupportedPcmRate(uint32_t rate) {
    return (rate >= 8000 && rate <= 48000) ||
           std::find(kOtherAacRates.begin(), kOtherAacRates.end(), rate) != kOtherAacRates.end();
}

// A consistent PCM record: 8 or 16 bits, mono or stereo, a supported rate,
// block align and byte rate that follow from them.
inline bool ValidPcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != core::kTagPcm || (f.nChannels != 1 && f.nChannels != 2)) return false;
    if ((f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || !SupportedPcmRate(f.nSamplesPerSec)) return false;
    const uint32_t align = f.nChannels * f.wBitsPerSample / 8u;
    return f.nBlockAlign == align && f.nAvgBytesPerSec == f.nSamplesPerSec * align;
}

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

}  // namespace zv::platform
