/*
 * Turns each IMA ADPCM block into 16-bit PCM by decoding into samples_ and copying the bytes out.
 * The base class gets the coded block align as its source block and the full PCM size as its
 * destination block. The driver carries no decoding state from block to block, as samples_ is only
 * scratch space.
 */
#include "platform/acm/ima_adpcm_decoder_driver.h"

#include <algorithm>
#include <cstring>

#include "core/ima_adpcm_block_coder.h"
#include "platform/acm/acm_formats.h"

namespace zv::platform {

std::unique_ptr<AcmDriver> ImaAdpcmDecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    const int32_t samplesPerBlock = ImaAdpcmSamplesPerBlock(src);
    if (samplesPerBlock <= 0 || !Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<ImaAdpcmDecoderDriver>(src.nBlockAlign, src.nChannels, samplesPerBlock);
}

// For 505 samples per block in stereo, the destination block is 505 * 2 * 2 = 2020 bytes.
ImaAdpcmDecoderDriver::ImaAdpcmDecoderDriver(uint32_t blockAlign, int32_t channels, int32_t samplesPerBlock)
    : BlockDriver(blockAlign, static_cast<uint32_t>(samplesPerBlock * channels * 2)),
      channels_(channels),
      samplesPerBlock_(samplesPerBlock),
      samples_(static_cast<size_t>(samplesPerBlock) * channels) {}

uint32_t ImaAdpcmDecoderDriver::CutBlockOutput(uint32_t length) const {
    const int32_t frames = core::ImaAdpcmBlockCoder::SamplesPerBlock(static_cast<int32_t>(length), channels_);
    // The lower count wins, since a block align may hold more samples than the record carries.
    return static_cast<uint32_t>(std::min(frames, samplesPerBlock_) * channels_ * 2);
}

uint32_t ImaAdpcmDecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    const int32_t frames = core::ImaAdpcmBlockCoder::DecodeBlock(block, static_cast<int32_t>(length), channels_,
                                                                 samplesPerBlock_, samples_.data());
    const size_t bytes = static_cast<size_t>(frames) * channels_ * 2;
    if (bytes > 0) std::memcpy(out, samples_.data(), bytes);
    return static_cast<uint32_t>(bytes);
}

}  // namespace zv::platform
