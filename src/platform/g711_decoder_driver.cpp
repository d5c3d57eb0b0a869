#include "platform/g711_decoder_driver.h"

#include "core/g711.h"
#include "platform/acm_formats.h"

namespace zv::platform {

std::unique_ptr<AcmDriver> G711DecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    const bool alaw = src.wFormatTag == core::kTagALaw;
    if (!alaw && src.wFormatTag != core::kTagMuLaw && src.wFormatTag != core::kTagPrivate) return nullptr;
    if ((src.nChannels != 1 && src.nChannels != 2) || src.wBitsPerSample != 8) return nullptr;
    if (!Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<G711DecoderDriver>(src.nChannels, alaw);
}

// One block is one frame: a byte per channel.
G711DecoderDriver::G711DecoderDriver(uint32_t channels, bool alaw)
    : BlockDriver(channels, 2 * channels), alaw_(alaw) {}

uint32_t G711DecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    for (uint32_t i = 0; i < length; ++i) {
        const int32_t s = alaw_ ? core::ALawToLinear(block[i]) : core::MuLawToLinear(block[i]);
        out[2 * i] = static_cast<uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
    return 2 * length;
}

}  // namespace zv::platform
