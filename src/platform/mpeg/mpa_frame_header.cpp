#include "platform/mpeg/mpa_frame_header.h"

#include <array>
#include <cstddef>

namespace zv::platform {

namespace {

// Bit rate in kbit/s by bit rate index 1..14: [MPEG-1 layer I, II, III,
// MPEG-2/2.5 layer I, MPEG-2/2.5 layers II and III][index - 1].
constexpr std::array<std::array<uint16_t, 14>, 5> kBitrates{{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};

// MPEG-1 sampling frequency in Hz by index 0..2; MPEG-2 halves, MPEG-2.5 quarters it.
constexpr std::array<uint32_t, 3> kMpeg1Rates{44100, 48000, 32000};

// Bytes per kbit/s and Hz of a frame: 12000 x 4-byte slots for layer I,
// 144000 for layer II and MPEG-1 layer III, 72000 for layer III at the lower
// frequencies (its granule count halves).
// The largest main_data_begin of layer III: 9 bits in MPEG-1, 8 otherwise.
constexpr uint32_t kMpeg1ReservoirBytes = 511;
constexpr uint32_t kLowReservoirBytes = 255;
constexpr uint32_t kHistoryFrames = 2;

size_t BitrateTable(int layer, bool mpeg1) {
    return mpeg1 ? static_cast<size_t>(layer - 1) : (layer == 1 ? 3 : 4);
}

uint32_t LengthCoefficient(int layer, bool mpeg1) {
    if (layer == 1) return 48000;
    if (layer == 3 && !mpeg1) return 72000;
    return 144000;
}

}  // namespace

// Header bits, most significant first:
//   11 sync (all set) | 2 version (00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1)
//   2 layer (01 III, 10 II, 11 I) | 1 protection (0: CRC follows)
//   4 bit rate index | 2 sampling frequency index | 1 padding | 1 private
//   2 mode (11 single channel) | 2 mode extension | 1 copyright | 1 original | 2 emphasis
bool ParseMpaFrameHeader(const uint8_t* bytes, MpaFrameHeader* header) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    const int version = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;

    MpaFrameHeader h;
    h.layer = 4 - layerBits;
    h.mpeg1 = version == 3;
    h.mpeg25 = version == 0;
    h.crc = (bytes[1] & 1) == 0;
    h.singleChannel = (bytes[3] >> 6) == 3;
    h.padding = ((bytes[2] >> 1) & 1) != 0;
    h.bitrateKbps = kBitrates[BitrateTable(h.layer, h.mpeg1)][static_cast<size_t>(bitrateIndex - 1)];
    h.sampleRate = kMpeg1Rates[static_cast<size_t>(rateIndex)] >> (h.mpeg1 ? 0 : (h.mpeg25 ? 2 : 1));
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !h.mpeg1 ? 576 : 1152);

    const uint32_t coefficient = LengthCoefficient(h.layer, h.mpeg1);
    h.exactLength = static_cast<double>(coefficient) * h.bitrateKbps / h.sampleRate;
    if (h.layer == 1) {
        h.frameLength = (12000 * h.bitrateKbps / h.sampleRate + (h.padding ? 1 : 0)) * 4;
    } else {
        h.frameLength = coefficient * h.bitrateKbps / h.sampleRate + (h.padding ? 1 : 0);
    }
    if (h.frameLength < kMpaMinFrameLength || h.frameLength > kMpaMaxFrameLength) return false;
    *header = h;
    return true;
}

uint32_t MpaSideInfoBytes(const MpaFrameHeader& header) {
    if (header.mpeg1) return header.singleChannel ? 17 : 32;
    return header.singleChannel ? 9 : 17;
}

uint32_t MpaPrerollFrames(const MpaFrameHeader& header) {
    if (header.layer != 3) return kHistoryFrames;
    const uint32_t lowest = kBitrates[BitrateTable(header.layer, header.mpeg1)][0];
    const uint32_t shortest = LengthCoefficient(header.layer, header.mpeg1) * lowest / header.sampleRate;
    const uint32_t overhead = kMpaHeaderBytes + (header.crc ? 2 : 0) + MpaSideInfoBytes(header);
    const uint32_t mainData = shortest > overhead ? shortest - overhead : 1;
    const uint32_t reservoir = header.mpeg1 ? kMpeg1ReservoirBytes : kLowReservoirBytes;
    return (reservoir + mainData - 1) / mainData + kHistoryFrames;
}

}  // namespace zv::platform
