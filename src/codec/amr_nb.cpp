#include "codec/amr_nb.h"

#include <opencore-amrnb/interf_dec.h>

namespace zv::codec {

namespace {

// Speech bytes after the header byte, by frame type (0 ends decoding).
static constexpr std::array<int16_t, 16> kSpeechBytes = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

constexpr size_t kSamplesPerFrame = 160;

uint32_t FrameBytes(uint8_t headerByte) {
    const int16_t speech = kSpeechBytes[(headerByte >> 3) & 15];
    return speech <= 0 ? 0 : 1 + static_cast<uint32_t>(speech);
}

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
