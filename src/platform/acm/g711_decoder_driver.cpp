#include "platform/acm/g711_decoder_driver.h"

#include "core/g711.h"
#include "platform/acm/acm_formats.h"

#include <cstring>

namespace zv::platform {

namespace {

// Codes expanded in one call of the buffer companding.
constexpr uint32_t kRunCodes = 4096;

}  // namespace

std::unique_ptr<AcmDriver> G711DecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    const bool alaw = src.wFormatTag == core::kTagALaw;
    if (!alaw && src.wFormatTag != core::kTagMuLaw && src.wFormatTag != core::kTagPrivate) return nullptr;
    if ((src.nChannels != 1 && src.nChannels != 2) || src.wBitsPerSample != 8) return nullptr;
    if (!Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<G711DecoderDriver>(src.nChannels, alaw);
}

// One block is one frame: a byte per channel; runs of frames are expanded
// together.
G711DecoderDriver::G711DecoderDriver(uint32_t channels, bool alaw)
    : BlockDriver(channels, 2 * channels, kRunCodes / channels), alaw_(alaw) {}

uint32_t G711DecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    int16_t samples[kRunCodes];
    const auto count = static_cast<int32_t>(length);
    if (alaw_) {
        core::ALawToLinear(block, count, samples);
    } else {
        core::MuLawToLinear(block, count, samples);
    }
    std::memcpy(out, samples, size_t{length} * 2);
    return 2 * length;
}

}  // namespace zv::platform
