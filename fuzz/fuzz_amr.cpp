// Arbitrary frame bytes through COrnAMR's Open/Decode, narrow-band or wide-band.
// Trailing bytes: band (lowest bit), destination bytes per call (0..4095).
// The payload is offered as a caller would: what is used is removed, and a
// byte that stops decoding is dropped so that the rest is reached as well.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "zidovave/zidovave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const bool wideBand = (input.Take<uint8_t>() & 1) != 0;
    const uint32_t dstLength = input.TakeInRange<uint32_t>(0, 4095);
    const uint8_t* payload = input.rest();
    const size_t payloadSize = input.remaining();

    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_AMR, ORN_AUDIO_VERSION);
    if (codec == nullptr) return 0;
    WAVEFORMATEX src{};
    src.wFormatTag = wideBand ? 88 : 87;
    WAVEFORMATEX dst{};
    dst.wFormatTag = 1;
    if (codec->Open(&src, &dst) == 1) {
        const uint32_t frameOutput = wideBand ? 640 : 320;
        std::vector<uint8_t> out(dstLength);
        size_t offset = 0;
        for (int call = 0; call < 256 && offset < payloadSize; ++call) {
            const uint32_t offer = static_cast<uint32_t>(payloadSize - offset);
            ACMSTREAMHEADER h = zv::fuzz::StreamHeader(payload + offset, offer, out.data(), dstLength);
            if (codec->Decode(&h) != 0) std::abort();
            if (h.cbSrcLengthUsed > h.cbSrcLength || h.cbDstLengthUsed > dstLength ||
                h.cbDstLengthUsed % frameOutput != 0) {
                std::abort();
            }
            offset += h.cbSrcLengthUsed == 0 ? 1 : h.cbSrcLengthUsed;
        }
        if (codec->Close() != 1) std::abort();
    }
    OrnAudioRelease(codec, AUDIO_CODEC_AMR, ORN_AUDIO_VERSION);
    return 0;
}
