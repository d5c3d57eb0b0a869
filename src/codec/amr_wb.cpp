/*
 * Decodes wide-band frames through the shared frame loop, supplying the frame length lookup and
 * the library call that fills the samples.
 */
#include "codec/amr_wb.h"

#include <opencore-amrwb/dec_if.h>

#include "core/amr_frame_bytes.h"

namespace zv::codec {

namespace {

// A frame lasts 20 ms: 16000 * 0.02 = 320 samples, so the loop needs 640 free destination bytes
// per frame.
constexpr size_t kSamplesPerFrame = 320;

uint32_t FrameBytes(uint8_t headerByte) { return core::AmrFrameBytes(core::kAmrWbFrameBytes, headerByte); }

}  // namespace

CAMRwb::CAMRwb() : state_(D_IF_init()) {
    if (state_ == nullptr) throw -1;
}

CAMRwb::~CAMRwb() { D_IF_exit(state_); }

int32_t CAMRwb::Reserved(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

int32_t CAMRwb::DecodeFrames(ACMSTREAMHEADER* header) {
    DecodeStorageFrames<kSamplesPerFrame>(header, FrameBytes, [this](const uint8_t* frame, int16_t* samples) {
        D_IF_decode(state_, frame, samples, 0);
    });
    return 1;
}

}  // namespace zv::codec
