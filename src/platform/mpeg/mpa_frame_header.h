// The four-byte header of an MPEG audio frame (ISO/IEC 11172-3 2.4.1.3,
// ISO/IEC 13818-3 2.4.1.3) and the values derived from it.
#pragma once

#include <cstdint>

namespace zv::platform {

struct MpaFrameHeader {
    int layer = 0;               // 1, 2 or 3
    bool mpeg1 = false;          // false: MPEG-2 or MPEG-2.5 (lower sampling frequencies)
    bool mpeg25 = false;
    bool crc = false;            // a 16-bit CRC follows the header
    bool singleChannel = false;  // mode 3
    uint32_t bitrateKbps = 0;
    uint32_t sampleRate = 0;
    bool padding = false;
    uint32_t frameLength = 0;      // bytes, header and padding included
    uint32_t samplesPerFrame = 0;  // per channel
    double exactLength = 0;        // bytes without padding, unrounded

    int Channels() const { return singleChannel ? 1 : 2; }
    // The fields that stay fixed in one stream.
    bool SameStream(const MpaFrameHeader& other) const {
        return layer == other.layer && mpeg1 == other.mpeg1 && mpeg25 == other.mpeg25 &&
               singleChannel == other.singleChannel && sampleRate == other.sampleRate;
    }
};

constexpr uint32_t kMpaHeaderBytes = 4;
constexpr uint32_t kMpaMinFrameLength = 4;
constexpr uint32_t kMpaMaxFrameLength = 4092;

// Parses the header at bytes[0..3]. False for a missing sync word, a reserved
// version, layer, bit rate or sampling frequency, free format (bit rate
// index 0) and a frame length outside 4..4092 bytes.
bool ParseMpaFrameHeader(const uint8_t* bytes, MpaFrameHeader* header);

// Bytes of a layer III frame's side information (32 or 17 in MPEG-1, 17 or 9
// at the lower frequencies).
uint32_t MpaSideInfoBytes(const MpaFrameHeader& header);

// Frames a decoder must have taken before a frame of this stream so that
// the frame decodes as in one pass: for layer III the most frames the bit
// reservoir reaches back (511 bytes of main data in MPEG-1, 255 otherwise,
// over frames at the lowest bit rate) and two for the overlap of the
// transform and the synthesis history; two for layers I and II.
uint32_t MpaPrerollFrames(const MpaFrameHeader& header);

}  // namespace zv::platform
