// Format tags of the format record, sorted by value.
#pragma once

#include <cstdint>

namespace zv::core {

constexpr uint16_t kTagPcm = 1;             // PCM
constexpr uint16_t kTagMsAdpcm = 2;         // Microsoft ADPCM
constexpr uint16_t kTagIeeeFloat = 3;       // IEEE floating-point PCM (32 or 64 bits)
constexpr uint16_t kTagALaw = 6;            // G.711 A-law
constexpr uint16_t kTagMuLaw = 7;           // G.711 mu-law
constexpr uint16_t kTagImaAdpcm = 0x11;     // IMA ADPCM
constexpr uint16_t kTagGsm610 = 0x31;       // GSM 6.10 (65-byte blocks of 320 samples)
constexpr uint16_t kTagMpeg = 0x50;         // MPEG audio layers I and II (MPEG1WAVEFORMAT)
constexpr uint16_t kTagMpegLayer3 = 0x55;    // MPEG audio layer III (MPEGLAYER3WAVEFORMAT)
constexpr uint16_t kTagAmrNarrowBand = 0x57; // AMR narrow-band
constexpr uint16_t kTagAmrWideBand = 0x58;  // AMR wide-band
constexpr uint16_t kTagG726 = 0x64;         // G.726 ADPCM
constexpr uint16_t kTagWma1 = 0x160;        // Windows Media Audio 1 (not decoded, named only)
constexpr uint16_t kTagWma = 0x161;         // Windows Media Audio 2 (not decoded, named only)
constexpr uint16_t kTagWmaPro = 0x162;      // Windows Media Audio Pro (not decoded, named only)
constexpr uint16_t kTagWmaLossless = 0x163; // Windows Media Audio Lossless (not decoded, named only)
constexpr uint16_t kTagAc3 = 0x2000;        // AC-3 (not decoded, named only)
constexpr uint16_t kTagAac = 0x4147;        // AAC in ADTS frames
constexpr uint16_t kTagPrivate = 0x4F41;    // private tag: mu-law (8 bits) or G.726 (2..5 bits)
constexpr uint16_t kTagExtensible = 0xFFFE; // WAVE_FORMAT_EXTENSIBLE: the sub-format tells the format

}  // namespace zv::core
