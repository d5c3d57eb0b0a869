// GSM 06.10 decoding speed in samples per second, in one run: the WAV
// reader through the exports (open, read to the end in 64 KiB requests of
// mono 8000 Hz 16-bit PCM, close), the conversion service's tag 49 driver
// over the whole "data" chunk in one complete conversion, the bare block
// decoder it wraps, and libgsm's decoder (WAV #49 mode) on the same blocks,
// the peer of the bare decoder.
// Input: the GSM WAV file named by ZV_GSM_BENCH_WAV; by default the SoX
// fixture (the service and the bare decoder take its blocks repeated to 60 s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gsm.h>

#include "acm_conversion.h"
#include "bench_input.h"
#include "core/gsm_decoder.h"
#include "zidovave/zidovave.h"

namespace {

using zv::bench::ReadFile;
using zv::core::CGsmDecoder;

// The whole blocks of a GSM WAV file's "data" chunk.
std::vector<uint8_t> Blocks(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> data = zv::bench::DataChunk(file);
    data.resize(data.size() / CGsmDecoder::kBlockBytes * CGsmDecoder::kBlockBytes);
    return data;
}

std::string InputPath() {
    const char* path = std::getenv("ZV_GSM_BENCH_WAV");
    return path != nullptr ? path : std::string(ZV_FIXTURES_DIR) + "/acm/gsm_sox_mono.wav";
}

const std::vector<uint8_t>& Input() {
    static const std::vector<uint8_t> blocks = [] {
        if (std::getenv("ZV_GSM_BENCH_WAV") != nullptr) return Blocks(ReadFile(InputPath()));
        const std::vector<uint8_t> one = Blocks(ReadFile(InputPath()));
        std::vector<uint8_t> repeated;
        while (!one.empty() && repeated.size() < 60 * 1625) repeated.insert(repeated.end(), one.begin(), one.end());
        return repeated;
    }();
    return blocks;
}

void SetRate(benchmark::State& state, size_t blocks) {
    const double samples = static_cast<double>(blocks) * CGsmDecoder::kBlockSamples;
    state.counters["samples/s"] = benchmark::Counter(samples * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["input_samples"] = samples;
}

void BM_ReaderDecode(benchmark::State& state) {
    const std::string path = InputPath();
    const std::u16string wide(path.begin(), path.end());
    std::vector<uint8_t> buffer(1 << 16);
    uint64_t bytes = 0;
    for (auto _ : state) {
        void* reader = nullptr;
        if (KtAudioOpenW(wide.c_str(), 1, 8000, 16, &reader) != 1) {
            state.SkipWithError("the reader refuses the file");
            return;
        }
        uint32_t got = 0;
        bytes = 0;
        while (KtAudioReadData(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &got) == 1 && got > 0) {
            bytes += got;
            benchmark::ClobberMemory();
        }
        KtAudioClose(reader);
    }
    SetRate(state, bytes / (CGsmDecoder::kBlockSamples * 2));
}

void BM_ServiceDecode(benchmark::State& state) {
    const std::vector<uint8_t>& in = Input();
    const WAVEFORMATEX gsm{49, 1, 8000, 1625, 65, 0, 0};
    const WAVEFORMATEX pcm = zv::bench::Pcm(8000);
    zv::bench::Conversion conversion(&gsm, &pcm);
    if (in.empty() || !conversion.ok()) {
        state.SkipWithError("no stream or no input");
        return;
    }
    const size_t blocks = in.size() / CGsmDecoder::kBlockBytes;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        if (conversion.Run(in, out) != blocks * CGsmDecoder::kBlockSamples * 2) state.SkipWithError("short conversion");
        benchmark::ClobberMemory();
    }
    SetRate(state, blocks);
}

// Our block decoder on the same blocks, each into the same block of
// samples, with nothing else around it.
void BM_BareDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& in = Input();
    const size_t blocks = in.size() / CGsmDecoder::kBlockBytes;
    std::vector<int16_t> samples(CGsmDecoder::kBlockSamples);
    CGsmDecoder decoder;
    for (auto _ : state) {
        decoder.Reset();
        for (size_t i = 0; i < blocks; ++i) {
            decoder.DecodeBlock(&in[i * CGsmDecoder::kBlockBytes], samples.data());
            benchmark::ClobberMemory();
        }
    }
    SetRate(state, blocks);
}

// Baseline: libgsm on the same blocks, a fresh instance per pass as the
// bare decoder resets.
void BM_Libgsm(benchmark::State& state) {
    const std::vector<uint8_t>& in = Input();
    const size_t blocks = in.size() / CGsmDecoder::kBlockBytes;
    std::vector<gsm_signal> samples(CGsmDecoder::kBlockSamples);
    std::vector<gsm_byte> bytes(in.begin(), in.end());
    for (auto _ : state) {
        gsm handle = gsm_create();
        int wav49 = 1;
        gsm_option(handle, GSM_OPT_WAV49, &wav49);
        for (size_t i = 0; i < blocks; ++i) {
            gsm_decode(handle, &bytes[i * CGsmDecoder::kBlockBytes], samples.data());
            gsm_decode(handle, &bytes[i * CGsmDecoder::kBlockBytes + 33], samples.data() + CGsmDecoder::kFrameSamples);
            benchmark::ClobberMemory();
        }
        gsm_destroy(handle);
    }
    SetRate(state, blocks);
}

BENCHMARK(BM_ReaderDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libgsm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
