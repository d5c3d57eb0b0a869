#include "core/gsm_decoder.h"

#include <gsm.h>

namespace zv::core {

namespace {

// Bytes of a block that the library reads for the first frame: 32 and the
// byte whose high nibble starts the second.
constexpr int kFirstFrameBytes = 33;

// A decoder instance that reads the WAV #49 packing; null when the library
// gives none.
gsm CreateWav49() {
    gsm handle = gsm_create();
    if (handle == nullptr) return nullptr;
    int wav49 = 1;
    if (gsm_option(handle, GSM_OPT_WAV49, &wav49) < 0) {
        gsm_destroy(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

CGsmDecoder::CGsmDecoder() : handle_(CreateWav49()) {}

CGsmDecoder::~CGsmDecoder() {
    if (handle_ != nullptr) gsm_destroy(static_cast<gsm>(handle_));
}

bool CGsmDecoder::Reset() {
    if (handle_ != nullptr) gsm_destroy(static_cast<gsm>(handle_));
    handle_ = CreateWav49();
    return valid();
}

bool CGsmDecoder::DecodeBlock(const uint8_t* block, int16_t* samples) {
    if (handle_ == nullptr) return false;
    gsm handle = static_cast<gsm>(handle_);
    // The library reads its input through a mutable pointer but never writes
    // it. In the WAV #49 packing it checks no magic, so every frame decodes;
    // the instance alternates between the 33-byte and the 32-byte half.
    auto* bytes = const_cast<gsm_byte*>(block);
    gsm_decode(handle, bytes, samples);
    gsm_decode(handle, bytes + kFirstFrameBytes, samples + kFrameSamples);
    return true;
}

}  // namespace zv::core
