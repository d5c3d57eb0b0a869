#include "platform/g711_decoder_driver.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/g711.h"
#include "platform/acm_formats.h"

namespace zv::platform {

namespace {

constexpr uint32_t kPieceSamples = 512;  // samples expanded per step

}  // namespace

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

// Any run of frames: the codes are expanded a piece at a time into aligned
// samples, then stored little-endian wherever the destination lies.
uint32_t G711DecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    std::array<int16_t, kPieceSamples> samples;
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min<uint32_t>(kPieceSamples, length - done);
        if (alaw_) {
            core::ALawToLinear(block + done, static_cast<int32_t>(n), samples.data());
        } else {
            core::MuLawToLinear(block + done, static_cast<int32_t>(n), samples.data());
        }
        std::memcpy(out + 2 * done, samples.data(), 2 * n);
        done += n;
    }
    return 2 * length;
}

}  // namespace zv::platform
