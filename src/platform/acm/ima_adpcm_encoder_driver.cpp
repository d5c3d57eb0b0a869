/*
 * Encodes 16-bit PCM into IMA ADPCM blocks, with the PCM of samplesPerBlock_ frames as the source
 * block and the block align as the destination block.
 */
#include "platform/acm/ima_adpcm_encoder_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/acm/acm_formats.h"

namespace zv::platform {

std::unique_ptr<AcmDriver> ImaAdpcmEncoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    const int32_t samplesPerBlock = ImaAdpcmSamplesPerBlock(dst);
    if (samplesPerBlock <= 0 || !Pcm16Matching(src, dst)) return nullptr;
    return std::make_unique<ImaAdpcmEncoderDriver>(dst.nBlockAlign, dst.nChannels, samplesPerBlock);
}

ImaAdpcmEncoderDriver::ImaAdpcmEncoderDriver(uint32_t blockAlign, int32_t channels, int32_t samplesPerBlock)
    : BlockDriver(static_cast<uint32_t>(samplesPerBlock * channels * 2), blockAlign),
      blockAlign_(blockAlign),
      channels_(channels),
      samplesPerBlock_(samplesPerBlock),
      samples_(static_cast<size_t>(samplesPerBlock) * channels) {}

uint32_t ImaAdpcmEncoderDriver::CutBlockOutput(uint32_t length) const {
    const uint32_t frames = length / (2 * channels_);
    // The first frame goes into a 4-byte header per channel, the rest into 4-byte groups of 8
    // samples: 20 mono frames need 4 * (1 + 26 / 8) = 16 bytes.
    return frames == 0 ? 0 : 4 * channels_ * (1 + (frames - 1 + 7) / 8);
}

uint32_t ImaAdpcmEncoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    // Trailing bytes that do not fill a frame are dropped.
    const int32_t frames = static_cast<int32_t>(length / (2 * channels_));
    if (frames == 0) return 0;
    // Copied because the source bytes need not be aligned for int16_t.
    std::memcpy(samples_.data(), block, static_cast<size_t>(frames) * channels_ * 2);
    const int32_t written = coder_.EncodeBlock(samples_.data(), frames, channels_, out);
    // Only a cut last block has fewer frames, and it keeps its own length without padding.
    if (frames < samplesPerBlock_) return static_cast<uint32_t>(written);
    // A full block fills the block align, also when it carries fewer samples.
    std::fill(out + written, out + blockAlign_, 0);
    return blockAlign_;
}

}  // namespace zv::platform
