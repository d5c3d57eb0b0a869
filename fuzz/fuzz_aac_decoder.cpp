// Arbitrary bytes through COrnAAC's decoding stream (the input window with
// its refill and tag skipping) and through the conversion service's AAC
// driver (frames cut across conversions), FAAD2 on hostile data in both.
// Trailing bytes: AAC rate index (0..12), channels (1..2), target shape
// (rate 8000/16000/the stream's, 1..2 channels, 8/16 bits), an
// AudioSpecificConfig or none, destination bytes per call (0..65535).
// What is used is removed and offered again with the rest; a call that uses
// nothing drops one byte so that the rest is reached.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

namespace {

// AAC rates by sampling-frequency index.
constexpr std::array<uint32_t, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};

// The payload through the service in pieces of `piece` bytes, continuous
// (whole-block conversions when asked), then an empty input to end it.
void ThroughService(const WAVEFORMATEX& aac, const uint8_t* payload, size_t size, uint32_t piece, bool wholeBlocks,
                    uint32_t dstLength) {
    using namespace zv::platform;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = 1;
    pcm.nChannels = aac.nChannels;
    pcm.nSamplesPerSec = aac.nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<uint16_t>(2 * pcm.nChannels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    zv::platform::HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, &aac, &pcm, nullptr, 0, 0, 0) != 0) return;
    std::vector<uint8_t> out(dstLength);
    size_t offset = 0;
    for (int call = 0; call < 256; ++call) {
        const uint32_t offer = static_cast<uint32_t>(std::min<size_t>(size - offset, piece));
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = const_cast<uint8_t*>(payload + offset);
        h.cbSrcLength = offer;
        h.pbDst = out.data();
        h.cbDstLength = dstLength;
        if (acmStreamPrepareHeader(stream, &h, 0) != 0) std::abort();
        const uint32_t flags = (wholeBlocks ? ACM_STREAMCONVERTF_BLOCKALIGN : 0) |
                               (call == 0 ? ACM_STREAMCONVERTF_START : 0) | (offer == 0 ? ACM_STREAMCONVERTF_END : 0);
        if (acmStreamConvert(stream, &h, flags) != 0) std::abort();
        if (h.cbSrcLengthUsed > offer || h.cbDstLengthUsed > dstLength) std::abort();
        acmStreamUnprepareHeader(stream, &h, 0);
        offset += h.cbSrcLengthUsed == 0 && offer > 0 ? 1 : h.cbSrcLengthUsed;
        if (offer == 0 && h.cbDstLengthUsed == 0) break;
    }
    acmStreamClose(stream, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const uint32_t rate = kRates[input.TakeInRange<uint32_t>(0, kRates.size() - 1)];
    const uint16_t channels = input.TakeInRange<uint16_t>(1, 2);
    const uint32_t shape = input.Take<uint8_t>();
    const uint16_t asc = input.Take<uint16_t>();
    const uint32_t dstLength = input.TakeInRange<uint32_t>(0, 65535);
    const uint8_t* payload = input.rest();
    const size_t payloadSize = input.remaining();

    std::array<uint8_t, sizeof(WAVEFORMATEX) + 2> aacBytes{};
    WAVEFORMATEX* aac = reinterpret_cast<WAVEFORMATEX*>(aacBytes.data());
    aac->wFormatTag = 0x4147;
    aac->nChannels = channels;
    aac->nSamplesPerSec = rate;
    aac->nAvgBytesPerSec = 2000 * channels;
    if ((shape & 0x80) != 0) {  // the caller's own AudioSpecificConfig
        aac->cbSize = 2;
        aacBytes[sizeof(WAVEFORMATEX)] = static_cast<uint8_t>(asc >> 8);
        aacBytes[sizeof(WAVEFORMATEX) + 1] = static_cast<uint8_t>(asc);
    }
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = 1;
    pcm.nChannels = static_cast<uint16_t>(1 + (shape & 1));
    pcm.wBitsPerSample = (shape & 2) != 0 ? 16 : 8;
    const uint32_t rateChoice = (shape >> 2) & 3;
    pcm.nSamplesPerSec = rateChoice == 0 ? 8000 : rateChoice == 1 ? 16000 : rate;

    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_AAC, ORN_AUDIO_VERSION);
    if (codec == nullptr) return 0;
    if (codec->Open(aac, &pcm) == 1) {
        std::vector<uint8_t> out(dstLength);
        size_t offset = 0;
        for (int call = 0; call < 64 && offset < payloadSize; ++call) {
            ACMSTREAMHEADER h{};
            h.cbStruct = sizeof(h);
            h.pbSrc = const_cast<uint8_t*>(payload + offset);
            h.cbSrcLength = static_cast<uint32_t>(payloadSize - offset);
            h.pbDst = out.data();
            h.cbDstLength = dstLength;
            const int32_t result = codec->Decode(&h);
            if (h.cbSrcLengthUsed > h.cbSrcLength || h.cbDstLengthUsed > dstLength) std::abort();
            if (result != 0 && (h.cbSrcLengthUsed != 0 || h.cbDstLengthUsed != 0)) std::abort();
            offset += h.cbSrcLengthUsed == 0 ? 1 : h.cbSrcLengthUsed;
        }
        uint32_t bytes = 0;
        if (codec->GetDstSize(static_cast<uint32_t>(payloadSize), &bytes) != 1) std::abort();
        if (codec->Close() != 1) std::abort();
    }
    OrnAudioRelease(codec, AUDIO_CODEC_AAC, ORN_AUDIO_VERSION);
    ThroughService(*aac, payload, payloadSize, 1 + asc % 2048, (shape & 0x40) != 0, dstLength);
    return 0;
}
