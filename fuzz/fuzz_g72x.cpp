// Arbitrary code bytes through the engine's decoders at every code size (and
// through every G.726 kernel beside the scalar coder), and arbitrary format
// records and buffers through the G.711 and G.726 codecs.
//
// Trailing bytes: selector (engine / G.711 codec / G.726 codec), then for the
// codecs two 20-byte format records, the destination length and the number
// of bytes that go to Encode rather than Decode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/g72x_kernels.h"
#include "core/g72x_state.h"
#include "fuzz_input.h"
#include "zidovave/zidovave.h"

namespace {

constexpr size_t kMaxPayload = 1 << 14;
constexpr uint32_t kMaxDestination = 1 << 17;

// The codes through every G.726 kernel that the processor runs, and the
// decoded samples through every encoder: each gives what the scalar coder
// gives, or the run ends.
void CompareKernels(int32_t bits, const uint8_t* codes, size_t n) {
    if (bits < 2 || bits > 5) return;
    const size_t rate = static_cast<size_t>(bits - 2);
    const int32_t count = static_cast<int32_t>(n * 8 / static_cast<size_t>(bits)) / 8 * 8;
    const zv::core::g72x::Kernel& scalar = zv::core::g72x::kScalarKernel;
    zv::core::g72x::CoderState plain = zv::core::g72x::ResetState();
    std::vector<int16_t> want(static_cast<size_t>(count) + 1);
    scalar.decode[rate](plain, codes, count, want.data());
    std::vector<uint8_t> wantCodes(n + 1);
    plain = zv::core::g72x::ResetState();
    scalar.encode[rate](plain, want.data(), count, wantCodes.data());
    for (const zv::core::g72x::Kernel* kernel : zv::core::g72x::kKernels) {
        if (!kernel->supported()) continue;
        zv::core::g72x::CoderState state = zv::core::g72x::ResetState();
        std::vector<int16_t> got(want.size());
        kernel->decode[rate](state, codes, count, got.data());
        if (got != want) std::abort();
        std::vector<uint8_t> gotCodes(wantCodes.size());
        state = zv::core::g72x::ResetState();
        kernel->encode[rate](state, got.data(), count, gotCodes.data());
        if (gotCodes != wantCodes) std::abort();
    }
}

void FuzzEngine(zv::fuzz::FuzzInput& input) {
    const int32_t bits = static_cast<int32_t>(input.TakeInRange<uint32_t>(0, 9));
    const bool alaw = (input.Take<uint8_t>() & 1) != 0;
    size_t n = input.remaining() < kMaxPayload ? input.remaining() : kMaxPayload;
    const uint8_t* codes = input.TakeBytes(n);
    zv::core::g72x_state engine;
    engine.Init(bits);
    std::vector<int16_t> samples(n * 4 + 1);
    const int32_t decoded = engine.DecodeBuffer(codes, static_cast<int32_t>(n), samples.data());
    engine.DecodeLawBuffer(codes, static_cast<int32_t>(n), samples.data(), alaw);
    // Re-encode what was decoded: the encoder meets the decoder's extremes.
    std::vector<uint8_t> bytes(static_cast<size_t>(decoded) + 8);
    engine.EncodeBuffer(samples.data(), decoded, bytes.data());
    engine.EncodeLawBuffer(samples.data(), decoded, bytes.data(), alaw);
    int32_t count = static_cast<int32_t>(n);
    engine.GetBufferSize(&count, alaw);
    std::vector<uint8_t> copy(codes, codes + n);
    engine.ReorderCodes(bits, copy.data(), static_cast<int32_t>(copy.size()));
    CompareKernels(bits, codes, n);
}

void FuzzCodec(zv::fuzz::FuzzInput& input, AudioCodecType type) {
    // Two 20-byte records: the fixed part and the first extra word.
    uint8_t records[2][sizeof(WAVEFORMATEX) + 2];
    for (auto& record : records) {
        for (uint8_t& b : record) b = input.Take<uint8_t>();
    }
    const uint32_t destination = input.Take<uint32_t>() % kMaxDestination;
    const uint32_t split = input.Take<uint16_t>();
    size_t n = input.remaining() < kMaxPayload ? input.remaining() : kMaxPayload;
    const uint8_t* payload = input.TakeBytes(n);

    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    if (codec == nullptr) return;
    // Records that claim more extra bytes than the 2 present are cut to 2.
    for (auto& record : records) {
        WAVEFORMATEX head;
        std::memcpy(&head, record, sizeof(head));
        if (head.cbSize > 2) head.cbSize = 2;
        std::memcpy(record, &head, sizeof(head));
    }
    if (codec->Open(reinterpret_cast<WAVEFORMATEX*>(records[0]), reinterpret_cast<WAVEFORMATEX*>(records[1])) == 1) {
        uint32_t size = 0;
        codec->GetDstSize(static_cast<uint32_t>(n), &size);
        codec->GetSrcSize(static_cast<uint32_t>(n), &size);
        // Odd offsets exercise unaligned sample buffers.
        std::vector<uint8_t> source(payload, payload + n);
        std::vector<uint8_t> out(destination + 1);
        const uint32_t encodeBytes = split < n ? split : static_cast<uint32_t>(n);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = source.data();
        h.cbSrcLength = encodeBytes;
        h.pbDst = out.data() + (split & 1);
        h.cbDstLength = destination;
        codec->Encode(&h);
        h.pbSrc = source.data() + encodeBytes;
        h.cbSrcLength = static_cast<uint32_t>(n) - encodeBytes;
        codec->Decode(&h);
        codec->Close();
    }
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    switch (input.Take<uint8_t>() % 3) {
        case 0:
            FuzzEngine(input);
            break;
        case 1:
            FuzzCodec(input, AUDIO_CODEC_G711);
            break;
        default:
            FuzzCodec(input, AUDIO_CODEC_G726);
            break;
    }
    return 0;
}
