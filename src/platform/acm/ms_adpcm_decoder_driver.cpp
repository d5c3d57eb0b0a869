/*
 * Feeds the base class's block loop with MS ADPCM decoding: Create checks the formats, the
 * constructor tells the base the encoded and decoded size of a full block, and ConvertBlock
 * decodes one block per call. DecodedBytes gives both the full and the cut block size, so the two
 * follow one rule.
 */
#include "platform/acm/ms_adpcm_decoder_driver.h"

#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

using core::MsAdpcmBlockCoder;

// Bytes of the block header of the channels.
uint32_t HeaderBytes(int32_t channels) {
    return static_cast<uint32_t>(MsAdpcmBlockCoder::kHeaderBytesPerChannel * channels);
}

// The PCM bytes of a block of `length` bytes; 0 when it is shorter than
// its header.
uint32_t DecodedBytes(uint32_t length, int32_t channels) {
    // Tested first, so the sample count is not worked out for a length that cannot hold a header.
    if (length < HeaderBytes(channels)) return 0;
    return static_cast<uint32_t>(MsAdpcmBlockCoder::SamplesPerBlock(static_cast<int32_t>(length), channels) *
                                 channels * 2);
}

}  // namespace

std::unique_ptr<AcmDriver> MsAdpcmDecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (src.nChannels != 1 && src.nChannels != 2) return nullptr;
    if (src.wBitsPerSample != 4 || src.nBlockAlign <= HeaderBytes(src.nChannels)) return nullptr;
    if (!Pcm16Matching(dst, src)) return nullptr;
    return std::make_unique<MsAdpcmDecoderDriver>(src.nBlockAlign, src.nChannels);
}

MsAdpcmDecoderDriver::MsAdpcmDecoderDriver(uint32_t blockAlign, int32_t channels)
    : BlockDriver(blockAlign, DecodedBytes(blockAlign, channels)), channels_(channels) {}

uint32_t MsAdpcmDecoderDriver::CutBlockOutput(uint32_t length) const { return DecodedBytes(length, channels_); }

uint32_t MsAdpcmDecoderDriver::ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) {
    // A cut block without a whole header never reaches the decoder.
    if (DecodedBytes(length, channels_) == 0) return 0;
    const int32_t samples = coder_.DecodeBlock(block, channels_, static_cast<int32_t>(length), out);
    // The count is taken as covering all channels, so only the 2 bytes per sample are applied; a
    // negative one gives no output.
    return samples < 0 ? 0 : static_cast<uint32_t>(samples) * 2;
}

}  // namespace zv::platform
