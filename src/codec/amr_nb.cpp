/*
 * Decodes narrow-band frames by lending the shared frame loop a length lookup and a library call
 * bound to this object's state.
 */
#include "codec/amr_nb.h"

#include <opencore-amrnb/interf_dec.h>

#include "core/amr_frame_bytes.h"

namespace zv::codec {

namespace {

constexpr size_t kSamplesPerFrame = 160;

uint32_t FrameBytes(uint8_t headerByte) { return core::AmrFrameBytes(core::kAmrNbFrameBytes, headerByte); }

}  // namespace

CAMRnb::CAMRnb() : state_(Decoder_Interface_init()) {
    // A throwing constructor skips the destructor, so the exit call never gets a null state.
    if (state_ == nullptr) throw -1;
}

CAMRnb::~CAMRnb() { Decoder_Interface_exit(state_); }

int32_t CAMRnb::Reserved(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

int32_t CAMRnb::DecodeFrames(ACMSTREAMHEADER* header) {
    DecodeStorageFrames<kSamplesPerFrame>(header, FrameBytes, [this](const uint8_t* frame, int16_t* samples) {
        Decoder_Interface_Decode(state_, frame, samples, 0);
    });
    // Answers 1 even when no whole frame was decoded; the header's used lengths show the progress.
    return 1;
}

}  // namespace zv::codec
