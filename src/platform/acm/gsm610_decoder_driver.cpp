#include "platform/acm/gsm610_decoder_driver.h"

#include <array>
#include <cstring>

#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

using core::CGsmDecoder;

// 320 samples of 2 bytes make 640 bytes per block.
constexpr uint32_t kBlockPcmBytes = CGsmDecoder::kBlockSamples * 2;


}  // namespace

std::unique_ptr<AcmDriver> Gsm610DecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    // The codec is defined at 8000 Hz, but its frames decode alike at any rate
    // (writers such as SoX store them at the recording's rate).
    if (src.wFormatTag != core::kTagGsm610 || src.nChannels != 1 || !SupportedPcmRate(src.nSamplesPerSec)) {
        return nullptr;
    }
    if (src.nBlockAlign != CGsmDecoder::kBlockBytes) return nullptr;
    // The extra bytes, when present, carry the samples per block.
    if (src.cbSize >= 2 && ReadLe16(ExtraBytes(src)) != CGsmDecoder::kBlockSamples) return nullptr;
    if (!Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<Gsm610DecoderDriver>();
}

Gsm610DecoderDriver::Gsm610DecoderDriver() : BlockDriver(CGsmDecoder::kBlockBytes, kBlockPcmBytes) {}

uint32_t Gsm610DecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    if (length < CGsmDecoder::kBlockBytes) return 0;
    std::array<int16_t, CGsmDecoder::kBlockSamples> samples;
    decoder_.DecodeBlock(block, samples.data());
    std::memcpy(out, samples.data(), kBlockPcmBytes);
    return kBlockPcmBytes;
}

void Gsm610DecoderDriver::ResetState() { decoder_.Reset(); }

std::unique_ptr<AcmDriverState> Gsm610DecoderDriver::SaveState() const { return SaveCopy(decoder_); }

bool Gsm610DecoderDriver::Restore(const AcmDriverState* state) { return RestoreCopy(state, &decoder_); }

}  // namespace zv::platform
