/*
 * Decodes mono G.726 to 16-bit PCM in runs of code groups. Successive block conversions advance
 * one engine, so they must follow stream order. A reset initialises that engine again with the
 * same code width, while saving and restoring copy its state.
 */
#include "platform/acm/g726_decoder_driver.h"

#include <cstring>

#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

// Eight codes fill whole bytes at any width: 3-bit codes take 24 bits, 3 bytes.
constexpr uint32_t kGroupCodes = 8;
// Code groups decoded in one call of the engine.
constexpr uint32_t kRunGroups = 512;

}  // namespace

std::unique_ptr<AcmDriver> G726DecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (src.wFormatTag != core::kTagG726 && src.wFormatTag != core::kTagPrivate) return nullptr;
    const int32_t codeBits = G726CodeBits(src);
    if (codeBits == 0 || src.nChannels != 1 || !Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<G726DecoderDriver>(codeBits);
}

G726DecoderDriver::G726DecoderDriver(int32_t codeBits)
    : BlockDriver(static_cast<uint32_t>(codeBits), kGroupCodes * 2, kRunGroups), codeBits_(codeBits) {
    engine_.Init(codeBits_);
}

void G726DecoderDriver::ResetState() { engine_.Init(codeBits_); }

std::unique_ptr<AcmDriverState> G726DecoderDriver::SaveState() const { return SaveCopy(engine_); }

bool G726DecoderDriver::Restore(const AcmDriverState* state) { return RestoreCopy(state, &engine_); }

uint32_t G726DecoderDriver::CutBlockOutput(uint32_t length) const {
    // Divide before doubling: one byte of 3-bit codes gives 8 / 3 = 2 whole codes, 4 bytes, not 5.
    return length * 8 / static_cast<uint32_t>(codeBits_) * 2;
}

uint32_t G726DecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    // Holds 512 * 8 = 4096 samples, so length must not exceed 512 * codeBits_ bytes.
    int16_t samples[kRunGroups * kGroupCodes];
    const int32_t n = engine_.DecodeBuffer(block, static_cast<int32_t>(length), samples);
    if (n <= 0) return 0;
    const size_t bytes = static_cast<size_t>(n) * 2;
    std::memcpy(out, samples, bytes);
    return static_cast<uint32_t>(bytes);
}

}  // namespace zv::platform
