// MS ADPCM codec and block coder on arbitrary bytes and format records.
// Trailing input bytes (from the end): flags, channels, rate choice, block
// align, destination length, and with flag 0x10 two raw format tags; the
// rest is the payload, taken as MS ADPCM blocks for Decode and as PCM for
// Encode.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/ms_adpcm.h"
#include "core/ms_adpcm_block_coder.h"
#include "fuzz_input.h"

namespace {

// Rates that pick each default block align, and one of no meaning.
constexpr std::array<uint32_t, 5> kRates = {8000, 11025, 22050, 44100, 0};
// Output bytes one call may ask for.
constexpr size_t kMaxOutput = 1 << 20;

void RunCodec(zv::fuzz::FuzzInput& input) {
    const auto flags = input.Take<uint8_t>();
    WAVEFORMATEX adpcm{};
    adpcm.wFormatTag = 2;
    adpcm.nChannels = input.Take<uint8_t>() % 4;
    adpcm.nSamplesPerSec = kRates[input.Take<uint8_t>() % kRates.size()];
    adpcm.nBlockAlign = input.Take<uint16_t>();
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = 1;
    const size_t dstLength = std::min<size_t>(input.Take<uint32_t>() % (kMaxOutput + 1), kMaxOutput);
    if (flags & 0x10) {
        adpcm.wFormatTag = input.Take<uint16_t>();
        pcm.wFormatTag = input.Take<uint16_t>();
    }
    zv::codec::CMSADPCM codec;
    const bool encoding = flags & 1;
    codec.Open(encoding ? &pcm : &adpcm, encoding ? &adpcm : &pcm);
    uint32_t estimate = 0;
    codec.GetDstSize(static_cast<uint32_t>(input.remaining()), &estimate);
    codec.GetSrcSize(static_cast<uint32_t>(input.remaining()), &estimate);

    std::vector<uint8_t> dst(dstLength);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(input.rest());
    h.cbSrcLength = static_cast<uint32_t>(input.remaining());
    h.pbDst = dst.data();
    h.cbDstLength = static_cast<uint32_t>(dst.size());
    if (flags & 2) codec.Encode(&h);
    if (flags & 4) codec.Decode(&h);
    if (flags & 8) codec.Encode(&h);  // the encoder after the decoder's state
}

void RunBlockCoder(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int32_t channels = data[0] % 3;
    const int32_t blockAlign = static_cast<int32_t>(std::min<size_t>(size - 1, 4096));
    const uint8_t* block = data + 1;
    zv::core::MsAdpcmBlockCoder coder;
    const int32_t samples =
        channels == 0 ? 0 : zv::core::MsAdpcmBlockCoder::SamplesPerBlock(blockAlign, channels) * channels;
    std::vector<int16_t> out(static_cast<size_t>(std::max(samples, 0)));
    if (coder.DecodeBlock(block, channels, blockAlign, out.data()) < 0) return;
    std::vector<uint8_t> encoded(static_cast<size_t>(blockAlign));
    coder.EncodeBlock(out.data(), channels, blockAlign, encoded.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunBlockCoder(data, size);
    zv::fuzz::FuzzInput input(data, size);
    RunCodec(input);
    return 0;
}
