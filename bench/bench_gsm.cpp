// GSM 06.10 decoding speed in samples per second: the conversion service's
// tag 49 driver over the whole "data" chunk in one complete conversion,
// beside the bare block decoder it wraps (the library call and nothing
// else) in the same run.
// Input: the GSM WAV file named by ZV_GSM_BENCH_WAV; by default the SoX
// fixture's blocks repeated to 60 s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acm_conversion.h"
#include "bench_input.h"
#include "core/gsm_decoder.h"

namespace {

using zv::bench::ReadFile;
using zv::core::CGsmDecoder;

// The whole blocks of a GSM WAV file's "data" chunk.
std::vector<uint8_t> Blocks(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> data = zv::bench::DataChunk(file);
    data.resize(data.size() / CGsmDecoder::kBlockBytes * CGsmDecoder::kBlockBytes);
    return data;
}

const std::vector<uint8_t>& Input() {
    static const std::vector<uint8_t> blocks = [] {
        if (const char* path = std::getenv("ZV_GSM_BENCH_WAV")) return Blocks(ReadFile(path));
        const std::vector<uint8_t> one = Blocks(ReadFile(std::string(ZV_FIXTURES_DIR) + "/acm/gsm_sox_mono.wav"));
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

// Baseline: the library's decoding of the same blocks, each into the same
// block of samples, with nothing else around it.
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

BENCHMARK(BM_ServiceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
