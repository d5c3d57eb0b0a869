// Arbitrary format records and data through the conversion service.
// Trailing bytes, for each of the two records: tag choice, channels 0..9,
// rate choice, bits 0..64, block align, extra size 0..8 and the extra bytes;
// then the calls: per call its flags and source length. The payload is the
// audio, offered as a caller would: what is used is removed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/acm/conversion_service.h"

namespace {

using namespace zv::platform;

constexpr std::array<uint16_t, 10> kTags = {1, 2, 6, 7, 17, 100, 16711, 20289, 0x55, 3};
constexpr std::array<uint32_t, 10> kRates = {8000, 16000, 11025, 44100, 48000, 7350, 96000, 0, 1000, 384000};
constexpr uint32_t kMaxOutput = 1u << 20;

// A record followed by up to 8 extra bytes, all from the input.
struct Record {
    std::array<uint8_t, sizeof(WAVEFORMATEX) + 8> bytes{};
    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(bytes.data()); }
};

Record TakeRecord(zv::fuzz::FuzzInput& input) {
    Record r;
    WAVEFORMATEX f{};
    const uint8_t tag = input.Take<uint8_t>();
    f.wFormatTag = tag < kTags.size() * 16 ? kTags[tag % kTags.size()] : tag;
    f.nChannels = input.TakeInRange<uint16_t>(0, 9);
    const uint8_t rate = input.Take<uint8_t>();
    f.nSamplesPerSec = rate < 200 ? kRates[rate % kRates.size()] : input.Take<uint32_t>();
    f.wBitsPerSample = input.TakeInRange<uint16_t>(0, 64);
    f.nBlockAlign = input.Take<uint16_t>();
    if ((f.wFormatTag == 1 || f.wFormatTag == 3) && (input.Take<uint8_t>() & 1) != 0) {
        f.nBlockAlign = static_cast<uint16_t>(f.nChannels * f.wBitsPerSample / 8);
    }
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = input.TakeInRange<uint16_t>(0, 8);
    for (size_t i = 0; i < f.cbSize; ++i) r.bytes[sizeof(WAVEFORMATEX) + i] = input.Take<uint8_t>();
    *r.get() = f;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    Record src = TakeRecord(input);
    Record dst = TakeRecord(input);
    std::array<uint8_t, 16> callFlags{};
    std::array<uint16_t, 16> callLengths{};
    for (size_t i = 0; i < callFlags.size(); ++i) {
        callFlags[i] = input.Take<uint8_t>();
        callLengths[i] = input.Take<uint16_t>();
    }
    zv::platform::HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, src.get(), dst.get(), nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0) {
        return 0;
    }
    uint32_t scratch = 0;
    acmStreamSize(stream, callLengths[0] * 1000u, &scratch, ACM_STREAMSIZEF_SOURCE);
    acmStreamSize(stream, callLengths[1] * 1000u, &scratch, ACM_STREAMSIZEF_DESTINATION);

    const uint8_t* audio = input.rest();
    size_t left = input.remaining();
    for (size_t call = 0; call < callFlags.size(); ++call) {
        const uint32_t srcLength = static_cast<uint32_t>(std::min<size_t>(callLengths[call], left));
        uint32_t dstLength = 0;
        if (acmStreamSize(stream, srcLength, &dstLength, ACM_STREAMSIZEF_SOURCE) != 0 || dstLength > kMaxOutput) {
            dstLength = kMaxOutput;
        }
        // Low flag bits: block align, start, end; bit 3 halves the destination.
        if ((callFlags[call] & 8) != 0) dstLength /= 2;
        std::vector<uint8_t> out(dstLength);
        std::vector<uint8_t> in(audio, audio + srcLength);  // exact size, so overreads show
        ACMSTREAMHEADER h = zv::fuzz::StreamHeader(in.data(), srcLength, out.data(), dstLength);
        if (acmStreamPrepareHeader(stream, &h, 0) != 0) break;
        const uint32_t flags = ((callFlags[call] & 1) ? ACM_STREAMCONVERTF_BLOCKALIGN : 0) |
                               ((callFlags[call] & 2) ? ACM_STREAMCONVERTF_START : 0) |
                               ((callFlags[call] & 4) ? ACM_STREAMCONVERTF_END : 0);
        if (acmStreamConvert(stream, &h, flags) == 0 &&
            (h.cbSrcLengthUsed > srcLength || h.cbDstLengthUsed > dstLength)) {
            __builtin_trap();
        }
        acmStreamUnprepareHeader(stream, &h, 0);
        audio += h.cbSrcLengthUsed;
        left -= h.cbSrcLengthUsed;
    }
    acmStreamClose(stream, 0);
    return 0;
}
