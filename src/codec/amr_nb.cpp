#include "codec/amr_nb.h"

#include <opencore-amrnb/interf_dec.h>

namespace zv::codec {

namespace {

// Whole frame bytes, header byte included, by frame type (0 ends decoding).
// Type 15 (NO_DATA) is the header byte alone; the decoder fills its 160
// samples with comfort noise or silence, as in each pause of a recording
// made with discontinuous transmission.
static constexpr std::array<uint8_t, 16> kFrameBytes = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};

constexpr size_t kSamplesPerFrame = 160;

uint32_t FrameBytes(uint8_t headerByte) { return kFrameBytes[(headerByte >> 3) & 15]; }

}  // namespace

CAMRnb::CAMRnb() : state_(Decoder_Interface_init()) {
    if (state_ == nullptr) throw -1;
}

CAMRnb::~CAMRnb() { Decoder_Interface_exit(state_); }

int32_t CAMRnb::Reserved(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

int32_t CAMRnb::DecodeFrames(ACMSTREAMHEADER* header) {
    DecodeStorageFrames<kSamplesPerFrame>(header, FrameBytes, [this](const uint8_t* frame, int16_t* samples) {
        Decoder_Interface_Decode(state_, frame, samples, 0);
    });
    return 1;
}

}  // namespace zv::codec
