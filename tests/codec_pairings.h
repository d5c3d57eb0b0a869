// One pairing of records that each codec type of the factory opens, with a
// source it converts: the table the tests over every codec share.
#pragma once

#include <ostream>
#include <vector>

#include "test_support.h"
#include "zidovave/zidovave.h"

namespace zv::test {

inline WAVEFORMATEX Record(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t blockAlign, uint32_t avgBytes) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = blockAlign;
    f.nAvgBytesPerSec = avgBytes;
    return f;
}

// One pairing that a codec type opens, and a source it would convert.
struct Pairing {
    const char* name;
    AudioCodecType type;
    WAVEFORMATEX source;
    WAVEFORMATEX destination;
    std::vector<uint8_t> extra;  // extra bytes of the non-PCM record
    const char* sourceFixture;   // the source bytes, or zeros when null
};

inline void PrintTo(const Pairing& p, std::ostream* os) { *os << p.name; }

inline const WAVEFORMATEX kPcm = PcmFormat(8000, 1, 16);
inline const WAVEFORMATEX kIma = Record(0x11, 8000, 4, 256, 4055);
inline const WAVEFORMATEX kMsAdpcm = Record(2, 8000, 4, 256, 4096);
inline const WAVEFORMATEX kAac = Record(0x4147, 8000, 0, 0, 2000);
inline const WAVEFORMATEX kG726 = Record(100, 8000, 4, 80, 4000);
inline const WAVEFORMATEX kAmr = Record(0x57, 8000, 0, 0, 0);
inline const WAVEFORMATEX kALaw = Record(6, 8000, 8, 1, 8000);
inline const std::vector<uint8_t> kImaExtra = {0xF9, 0x01};   // 505 samples per block
inline const std::vector<uint8_t> kG726Extra = {0xA0, 0x00};  // 160 samples per block

inline const Pairing kPairings[] = {
    {"PcmTo8Bit", AUDIO_CODEC_PCM, kPcm, PcmFormat(8000, 1, 8), {}, nullptr},
    {"ImaEncode", AUDIO_CODEC_IMA_ADPCM, kPcm, kIma, kImaExtra, nullptr},
    {"ImaDecode", AUDIO_CODEC_IMA_ADPCM, kIma, kPcm, kImaExtra, nullptr},
    {"MsAdpcmEncode", AUDIO_CODEC_MS_ADPCM, kPcm, kMsAdpcm, {}, nullptr},
    {"MsAdpcmDecode", AUDIO_CODEC_MS_ADPCM, kMsAdpcm, kPcm, {}, nullptr},
    {"AacEncode", AUDIO_CODEC_AAC, kPcm, kAac, {}, nullptr},
    {"AacDecode", AUDIO_CODEC_AAC, kAac, kPcm, {}, "aac/speech_8k_mono_16k.aac"},
    {"G726Encode", AUDIO_CODEC_G726, kPcm, kG726, kG726Extra, nullptr},
    {"G726Decode", AUDIO_CODEC_G726, kG726, kPcm, kG726Extra, nullptr},
    {"AmrDecode", AUDIO_CODEC_AMR, kAmr, kPcm, {}, nullptr},
    {"G711Encode", AUDIO_CODEC_G711, kPcm, kALaw, {}, nullptr},
    {"G711Decode", AUDIO_CODEC_G711, kALaw, kPcm, {}, nullptr},
};

}  // namespace zv::test
