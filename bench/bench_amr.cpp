// AMR decoding speed in frames per second: COrnAMR beside a bare loop over the
// opencore-amr decoder on the same frames (the fixtures repeated to 20 s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

// opencore-amr's decoder entry points, called directly for the baseline (the
// library reaches them only through src/codec/amr_nb.cpp and amr_wb.cpp).
extern "C" {
// C linkage carries no parameter types, so the linker would not notice a mismatch; these
// declarations must agree with the library's own.
void* Decoder_Interface_init(void);
void Decoder_Interface_exit(void* state);
void Decoder_Interface_Decode(void* state, const unsigned char* in, short* out, int bfi);
void* D_IF_init(void);
void D_IF_decode(void* state, const unsigned char* bits, short* synth, int bfi);
void D_IF_exit(void* state);
}

namespace {

// A frame lasts 20 ms, so 50 of them are one second and 20 repeats make the 20 s.
constexpr size_t kRepeats = 20;  // 50 frames per fixture, 1000 frames in all

struct Band {
    const char* file;
    // Length of the file's signature, which comes before the first frame and is not fed to a
    // decoder.
    size_t magicBytes;
    uint16_t tag;
    // Includes the frame's leading header byte. Both benchmarks divide by this size to count
    // frames, so a fixture with mixed sizes would break the count.
    size_t frameBytes;  // the fixture's frames all have one size
    size_t samplesPerFrame;
};

// 160 samples are 20 ms at 8000 Hz, and the 320 below are 20 ms at 16000 Hz.
constexpr Band kNarrowBand{"nb_12k2.amr", 6, 87, 32, 160};
constexpr Band kWideBand{"wb_23k85.amr", 9, 88, 61, 320};

std::vector<uint8_t> Frames(const Band& band) {
    std::ifstream in(std::string(ZV_FIXTURES_DIR) + "/amr/" + band.file, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> frames;
    // A missing file, or one with nothing after its signature, gives an empty result, which the
    // callers see as a count of zero.
    if (file.size() <= band.magicBytes) return frames;
    // The signature is skipped in every copy, so frames follow each other without a gap: 50
    // narrow-band frames are 1600 bytes, and 20 copies 32000.
    for (size_t i = 0; i < kRepeats; ++i) frames.insert(frames.end(), file.begin() + band.magicBytes, file.end());
    return frames;
}

// Call after the timing loop, when the iteration count is final. `frames` is the number decoded in
// one iteration.
void Report(benchmark::State& state, const Band& band, size_t frames) {
    const auto decoded = static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames);
    state.SetItemsProcessed(decoded);  // frames per second
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(decoded * static_cast<int64_t>(band.samplesPerFrame)),
                           benchmark::Counter::kIsRate);
}

void BM_OrnAMR(benchmark::State& state, const Band& band) {
    std::vector<uint8_t> frames = Frames(band);
    const size_t count = frames.size() / band.frameBytes;
    // Room for exactly the expected output: 1000 narrow-band frames need 320000 bytes.
    std::vector<uint8_t> pcm(count * band.samplesPerFrame * 2);
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_AMR, ORN_AUDIO_VERSION);
    WAVEFORMATEX src{};
    src.wFormatTag = band.tag;
    WAVEFORMATEX dst{};
    dst.wFormatTag = 1;
    if (count == 0 || codec == nullptr || codec->Open(&src, &dst) != 1) {
        state.SkipWithError("cannot open the codec or read the fixture");
        OrnAudioRelease(codec, AUDIO_CODEC_AMR, ORN_AUDIO_VERSION);
        return;
    }
    for (auto _ : state) {
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = frames.data();
        h.cbSrcLength = static_cast<uint32_t>(frames.size());
        h.pbDst = pcm.data();
        h.cbDstLength = static_cast<uint32_t>(pcm.size());
        // One call takes all the frames, while the baseline makes one call per frame.
        codec->Decode(&h);
        // Output of any other length would make the frame rate meaningless, as Report assumes all
        // `count` frames were decoded.
        if (h.cbDstLengthUsed != pcm.size()) state.SkipWithError("short decode");
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    Report(state, band, count);
    OrnAudioRelease(codec, AUDIO_CODEC_AMR, ORN_AUDIO_VERSION);
}

// One band's decoder calls.
struct Library {
    void* (*init)();
    // Takes the state, one frame, room for its samples, and the bad-frame flag.
    void (*decode)(void*, const unsigned char*, short*, int);
    void (*exit)(void*);
};

const Library kOpencoreAmrnb{Decoder_Interface_init, Decoder_Interface_Decode, Decoder_Interface_exit};
const Library kOpencoreAmrwb{D_IF_init, D_IF_decode, D_IF_exit};

void BM_BareDecoder(benchmark::State& state, const Band& band, const Library& library) {
    const std::vector<uint8_t> frames = Frames(band);
    const size_t count = frames.size() / band.frameBytes;
    std::vector<short> pcm(count * band.samplesPerFrame);
    // The decoder is made once, so its state carries over from one pass to the next and setup is
    // not timed.
    void* decoder = library.init();
    if (count == 0 || decoder == nullptr) {
        state.SkipWithError("cannot make the decoder or read the fixture");
        return;
    }
    for (auto _ : state) {
        for (size_t f = 0; f < count; ++f) {
            // Fixed sizes give both offsets: narrow-band frame 3 is read at byte 96 and written at
            // sample 480. The final 0 marks the frame as good.
            library.decode(decoder, frames.data() + f * band.frameBytes, pcm.data() + f * band.samplesPerFrame, 0);
        }
        // Together with the clobber below, this keeps the compiler from dropping writes to samples
        // nobody reads.
        benchmark::DoNotOptimize(pcm.data());
        benchmark::ClobberMemory();
    }
    Report(state, band, count);
    library.exit(decoder);
}

BENCHMARK_CAPTURE(BM_OrnAMR, nb_12k2, kNarrowBand);
BENCHMARK_CAPTURE(BM_BareDecoder, nb_12k2, kNarrowBand, kOpencoreAmrnb);
BENCHMARK_CAPTURE(BM_OrnAMR, wb_23k85, kWideBand);
BENCHMARK_CAPTURE(BM_BareDecoder, wb_23k85, kWideBand, kOpencoreAmrwb);

}  // namespace

BENCHMARK_MAIN();
