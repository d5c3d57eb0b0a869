// MS ADPCM encode and decode throughput of the codec object, in samples per
// second, over an hour of 8 kHz speech (the embedded sample repeated 600
// times, or the raw s16le file given as --input=FILE).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

namespace {

// Times the MS ADPCM codec object's Encode and Decode on 8000 Hz 16-bit speech, in mono and
// stereo. The option --input must be stored here before a benchmark runs, because HourOfSpeech
// reads it once, on first use, and keeps the loaded samples. Each benchmark opens a Codec for one
// direction and describes its buffers with a fresh Header per call. The decoder's input comes from
// the encoder, through Encoded, before timing starts.
std::string g_input;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& HourOfSpeech() {
    static const std::vector<uint8_t> pcm = [] {
        if (!g_input.empty()) return ReadFile(g_input);
        const std::vector<uint8_t> sample = ReadFile(ZV_FIXTURES_DIR "/../../tools/sample/speech_8k.raw");
        std::vector<uint8_t> hour;
        hour.reserve(sample.size() * 600);
        for (int i = 0; i < 600; ++i) hour.insert(hour.end(), sample.begin(), sample.end());
        return hour;
    }();
    return pcm;
}

// Tag 1 is PCM with 16 bits, tag 2 MS ADPCM with 4. Fields not set here, the average byte rate
// among them, stay 0.
WAVEFORMATEX Format(uint16_t tag, uint16_t channels, uint16_t blockAlign) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = 8000;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = tag == 1 ? 16 : 4;
    return f;
}

// Borrows both vectors, so neither may be resized while the header is in use, and dst must already
// have its full size. The cast is needed because pbSrc is not const.
ACMSTREAMHEADER Header(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(src.data());
    h.cbSrcLength = static_cast<uint32_t>(src.size());
    h.pbDst = dst.data();
    h.cbDstLength = static_cast<uint32_t>(dst.size());
    return h;
}

// Owns the codec object and releases it with the same identifier and version it was created with.
// The order of the formats passed to Open, source first, selects encoding or decoding.
struct Codec {
    IOrnAudio* codec;
    explicit Codec(uint16_t channels, bool encoding) : codec(OrnAudioCreate(AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION)) {
        WAVEFORMATEX pcm = Format(1, channels, 0), adpcm = Format(2, channels, 0);
        codec->Open(encoding ? &pcm : &adpcm, encoding ? &adpcm : &pcm);
    }
    ~Codec() { OrnAudioRelease(codec, AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION); }
};

std::vector<uint8_t> Encoded(uint16_t channels) {
    const std::vector<uint8_t>& pcm = HourOfSpeech();
    Codec c(channels, true);
    // A third of the PCM leaves room to spare: a 256-byte mono block holds 500 samples, or 1000
    // bytes, and a third of that is 333.
    std::vector<uint8_t> coded(pcm.size() / 3);
    ACMSTREAMHEADER h = Header(pcm, coded);
    c.codec->Encode(&h);
    coded.resize(h.cbDstLengthUsed);
    return coded;
}

void BM_Encode(benchmark::State& state) {
    const auto channels = static_cast<uint16_t>(state.range(0));
    const std::vector<uint8_t>& pcm = HourOfSpeech();
    Codec c(channels, true);
    std::vector<uint8_t> coded(pcm.size() / 3);
    uint64_t samples = 0;
    for (auto _ : state) {
        ACMSTREAMHEADER h = Header(pcm, coded);
        if (c.codec->Encode(&h) != 0) state.SkipWithError("encode failed");
        // Counts the samples the codec reports as consumed, over all channels.
        samples += h.cbSrcLengthUsed / 2;
        benchmark::DoNotOptimize(coded.data());
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

// predictors: 0 decodes the encoder's blocks (predictor 0); 1 rewrites their
// predictor bytes to cycle through 1..6, the general prediction path.
void BM_Decode(benchmark::State& state) {
    const auto channels = static_cast<uint16_t>(state.range(0));
    std::vector<uint8_t> coded = Encoded(channels);
    const size_t blockAlign = 256u * channels;
    if (state.range(1) != 0) {
        for (size_t at = 0, n = 0; at < coded.size(); at += blockAlign, ++n) {
            // A block starts with one predictor byte per channel. In stereo, block 0 gets 1 and 2,
            // and block 5 gets 6 and 1.
            for (size_t ch = 0; ch < channels; ++ch) coded[at + ch] = static_cast<uint8_t>(1 + (n + ch) % 6);
        }
    }
    Codec c(channels, false);
    // A code byte yields two 16-bit samples, so four times the size is enough; the block headers
    // yield less than that.
    std::vector<uint8_t> pcm(coded.size() * 4 + 64);
    uint64_t samples = 0;
    for (auto _ : state) {
        ACMSTREAMHEADER h = Header(coded, pcm);
        if (c.codec->Decode(&h) != 0) state.SkipWithError("decode failed");
        samples += h.cbDstLengthUsed / 2;
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Encode)->ArgName("channels")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
// Each channel count runs with both predictor settings.
BENCHMARK(BM_Decode)->ArgNames({"channels", "predictors"})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // --input=FILE: raw 8000 Hz s16le speech to use instead of the built-in hour.
    std::vector<char*> args;
    // The option is taken out of the argument list before the benchmark library parses the rest;
    // argv[0] stays as the program name.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--input=", 8) == 0) {
            g_input = argv[i] + 8;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
