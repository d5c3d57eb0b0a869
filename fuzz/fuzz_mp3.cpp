// MPEG layer III in WAV (tag 85) through the conversion service. Trailing
// input bytes (from the end): the record (bits 0..1: 8000 Hz mono, 22050 Hz
// mono, 44100 Hz stereo, 48000 Hz mono; bit 2: whole-block conversions),
// then eight piece lengths. The payload, decoded in those pieces, must give
// the bytes of one conversion of the whole, in whole decoded frames.
#include <array>
#include <cstdint>

#include "acm_pieces.h"
#include "fuzz_input.h"

namespace {

struct Stream {
    uint32_t rate;
    uint16_t channels;
    uint32_t frameSamples;  // per channel
};

constexpr std::array<Stream, 4> kStreams{{{8000, 1, 576}, {22050, 1, 576}, {44100, 2, 1152}, {48000, 1, 1152}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const auto options = input.Take<uint8_t>();
    const zv::fuzz::PiecePlan plan = zv::fuzz::TakePiecePlan(input, (options & 4) != 0);
    const Stream& s = kStreams[options & 3];
    const WAVEFORMATEX mp3{0x55, s.channels, s.rate, 2000, 1, 0, 0};
    const auto align = static_cast<uint16_t>(2 * s.channels);
    const WAVEFORMATEX pcm{1, s.channels, s.rate, s.rate * align, align, 16, 0};
    zv::fuzz::CheckPieces(mp3, pcm, s.frameSamples * align, input.rest(), static_cast<uint32_t>(input.remaining()),
                          plan);
    return 0;
}
