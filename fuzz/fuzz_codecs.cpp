// Arbitrary format records, buffers and calls through the codec objects of
// PCM conversion (type 0), IMA ADPCM (type 1) and AAC encoding (type 3, PCM
// to AAC). Trailing bytes: the type, then for each of the two records its
// tag choice, channels 0..3, rate choice, bits 0..16, block align, byte
// rate choice, extra size 0..8 and the extra bytes; then per call its
// operation and the source and destination lengths. The payload is the
// audio, offered as a caller would: what is used is removed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "zidovave/zidovave.h"

namespace {

constexpr std::array<AudioCodecType, 3> kTypes = {AUDIO_CODEC_PCM, AUDIO_CODEC_IMA_ADPCM, AUDIO_CODEC_AAC};
constexpr std::array<uint16_t, 4> kTags = {1, 0x11, 0x4147, 2};
constexpr std::array<uint32_t, 8> kRates = {8000, 16000, 11025, 44100, 48000, 22050, 96000, 0};
constexpr size_t kMaxExtra = 8;
constexpr size_t kCalls = 12;

// A record with room for its extra bytes, all fields from the input.
struct Record {
    std::array<uint8_t, sizeof(WAVEFORMATEX) + kMaxExtra> bytes{};
    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(bytes.data()); }
};

Record TakeRecord(zv::fuzz::FuzzInput& input) {
    Record r;
    WAVEFORMATEX f{};
    const uint8_t tag = input.Take<uint8_t>();
    f.wFormatTag = tag < 240 ? kTags[tag % kTags.size()] : tag;
    f.nChannels = input.TakeInRange<uint16_t>(0, 3);
    const uint8_t rate = input.Take<uint8_t>();
    f.nSamplesPerSec = rate < 224 ? kRates[rate % kRates.size()] : input.Take<uint32_t>();
    f.wBitsPerSample = input.TakeInRange<uint16_t>(0, 16);
    f.nBlockAlign = input.Take<uint16_t>();
    f.nAvgBytesPerSec = (input.Take<uint8_t>() & 1) != 0 ? input.Take<uint32_t>() : f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = input.TakeInRange<uint16_t>(0, kMaxExtra);
    for (size_t i = 0; i < f.cbSize; ++i) r.bytes[sizeof(WAVEFORMATEX) + i] = input.Take<uint8_t>();
    *r.get() = f;
    return r;
}

struct Call {
    uint8_t operation;
    uint16_t srcLength;
    uint16_t dstLength;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const AudioCodecType type = kTypes[input.TakeInRange<uint32_t>(0, kTypes.size() - 1)];
    Record src = TakeRecord(input);
    Record dst = TakeRecord(input);
    if (type == AUDIO_CODEC_AAC) {  // encoding only: the decoder has its own target
        src.get()->wFormatTag = 1;
        dst.get()->wFormatTag = 0x4147;
    }
    std::array<Call, kCalls> calls{};
    for (Call& call : calls) {
        call.operation = input.Take<uint8_t>();
        call.srcLength = input.Take<uint16_t>();
        call.dstLength = input.Take<uint16_t>();
    }
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    if (codec == nullptr) __builtin_trap();
    if (codec->Open(src.get(), dst.get()) != 1) {
        OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
        return 0;
    }
    const uint8_t* audio = input.rest();
    size_t left = input.remaining();
    for (const Call& call : calls) {
        uint32_t answer = 0;
        // Operation bits 0-1: encode, decode, size by source, size by destination;
        // bit 2: the destination length from the size by source.
        switch (call.operation & 3) {
        case 2:
            codec->GetDstSize(call.srcLength * 97u, &answer);
            continue;
        case 3:
            codec->GetSrcSize(call.dstLength * 97u, &answer);
            continue;
        default:
            break;
        }
        const uint32_t srcLength = static_cast<uint32_t>(std::min<size_t>(call.srcLength, left));
        uint32_t dstLength = call.dstLength;
        if ((call.operation & 4) != 0 && codec->GetDstSize(srcLength, &answer) == 1) {
            dstLength = std::min<uint32_t>(answer, 1u << 20);
        }
        std::vector<uint8_t> in(audio, audio + srcLength);  // exact sizes, so overruns show
        std::vector<uint8_t> out(dstLength);
        ACMSTREAMHEADER h = zv::fuzz::StreamHeader(in.data(), srcLength, out.data(), dstLength);
        const int32_t result = (call.operation & 1) == 0 ? codec->Encode(&h) : codec->Decode(&h);
        if (result == 0 && (h.cbSrcLengthUsed > srcLength || h.cbDstLengthUsed > dstLength)) __builtin_trap();
        if (result == 0) {
            audio += h.cbSrcLengthUsed;
            left -= h.cbSrcLengthUsed;
        }
    }
    if (codec->Close() != 1) __builtin_trap();
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
    return 0;
}
