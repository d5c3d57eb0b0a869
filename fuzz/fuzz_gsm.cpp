// GSM 06.10 (tag 49) blocks through the conversion service. Trailing input
// bytes (from the end): options (bit 0: no extra bytes in the record, bit 1:
// whole-block conversions that leave the cut block to the caller, bit 2: a
// samples-per-block value taken from the input), then eight piece lengths.
// The payload, decoded in those pieces, must give the bytes of one
// conversion of the whole, in whole decoded blocks; its whole blocks through
// the block decoder must give libgsm's samples.
#include <gsm.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "acm_pieces.h"
#include "core/gsm_decoder.h"
#include "fuzz_input.h"

namespace {

constexpr uint32_t kBlockPcm = 640;

struct GsmRecord {
    WAVEFORMATEX fixed{49, 1, 8000, 1625, 65, 0, 2};
    uint16_t samplesPerBlock = 320;
};

// The decoder beside libgsm in WAV #49 mode, block by block.
void CompareWithLibgsm(const uint8_t* data, size_t size) {
    using zv::core::CGsmDecoder;
    gsm reference = gsm_create();
    int wav49 = 1;
    gsm_option(reference, GSM_OPT_WAV49, &wav49);
    CGsmDecoder ours;
    std::vector<uint8_t> block(CGsmDecoder::kBlockBytes);
    int16_t want[CGsmDecoder::kBlockSamples];
    int16_t got[CGsmDecoder::kBlockSamples];
    for (size_t at = 0; size - at >= CGsmDecoder::kBlockBytes; at += CGsmDecoder::kBlockBytes) {
        block.assign(data + at, data + at + CGsmDecoder::kBlockBytes);
        gsm_decode(reference, block.data(), want);
        gsm_decode(reference, block.data() + 33, want + CGsmDecoder::kFrameSamples);
        ours.DecodeBlock(data + at, got);
        for (uint32_t i = 0; i < CGsmDecoder::kBlockSamples; ++i) {
            if (got[i] != want[i]) std::abort();
        }
    }
    gsm_destroy(reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const auto options = input.Take<uint8_t>();
    const zv::fuzz::PiecePlan plan = zv::fuzz::TakePiecePlan(input, (options & 2) != 0);
    GsmRecord gsm;
    if ((options & 1) != 0) gsm.fixed.cbSize = 0;
    if ((options & 4) != 0) gsm.samplesPerBlock = input.Take<uint16_t>();
    const WAVEFORMATEX pcm{1, 1, 8000, 16000, 2, 16, 0};
    zv::fuzz::CheckPieces(gsm.fixed, pcm, kBlockPcm, input.rest(), static_cast<uint32_t>(input.remaining()), plan);
    CompareWithLibgsm(input.rest(), input.remaining());
    return 0;
}
