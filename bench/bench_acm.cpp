// Conversion service speed in samples per second: IMA ADPCM encoding and
// decoding, and the rate changes 8000 -> 16000 and 44100 -> 8000 Hz, each as
// one complete conversion (start and end flags) of the whole input.
// Input: s16le mono files named by ZV_ACM_BENCH_8K (8000 Hz) and
// ZV_ACM_BENCH_44K (44100 Hz), and the IMA ADPCM WAV file named by
// ZV_ACM_BENCH_IMA; by default 60 s of the embedded speech sample, and the
// other inputs made from it by the service itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acm_conversion.h"
#include "bench_input.h"

namespace {

using namespace zv::platform;
using zv::bench::Conversion;
using zv::bench::Pcm;
using zv::bench::ReadFile;

// IMA ADPCM mono 8000 Hz, 1024-byte blocks of 2041 samples (FFmpeg's layout).
struct ImaRecord {
    WAVEFORMATEX fixed{0x11, 1, 8000, 4055, 1024, 4, 2};
    uint16_t samplesPerBlock = 2041;
};

std::vector<uint8_t> Speech8k() {
    if (const char* path = std::getenv("ZV_ACM_BENCH_8K")) return ReadFile(path);
    const std::vector<uint8_t> sample = ReadFile(std::string(ZV_FIXTURES_DIR) + "/../../tools/sample/speech_8k.raw");
    std::vector<uint8_t> speech;
    for (int i = 0; i < 10; ++i) speech.insert(speech.end(), sample.begin(), sample.end());
    return speech;
}

std::vector<uint8_t> Converted(const WAVEFORMATEX& src, const WAVEFORMATEX* dst, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    Conversion(&src, dst).Run(in, out);
    return out;
}

std::vector<uint8_t> Speech44k() {
    if (const char* path = std::getenv("ZV_ACM_BENCH_44K")) return ReadFile(path);
    const WAVEFORMATEX pcm44 = Pcm(44100);
    return Converted(Pcm(8000), &pcm44, Speech8k());
}

// The "data" chunk of the IMA ADPCM WAV file, or our encoding of the speech.
std::vector<uint8_t> ImaBlocks() {
    ImaRecord ima;
    if (const char* path = std::getenv("ZV_ACM_BENCH_IMA")) return zv::bench::DataChunk(ReadFile(path));
    return Converted(Pcm(8000), &ima.fixed, Speech8k());
}

void Run(benchmark::State& state, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, const std::vector<uint8_t>& in,
         int64_t samples) {
    Conversion conversion(src, dst);
    if (!conversion.ok() || in.empty()) {
        state.SkipWithError("no stream or no input");
        return;
    }
    std::vector<uint8_t> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(conversion.Run(in, out));
        benchmark::ClobberMemory();
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
    state.counters["input_samples"] = static_cast<double>(samples);
}

void BM_ImaEncode(benchmark::State& state) {
    static const std::vector<uint8_t> speech = Speech8k();
    const WAVEFORMATEX pcm = Pcm(8000);
    ImaRecord ima;
    Run(state, &pcm, &ima.fixed, speech, static_cast<int64_t>(speech.size() / 2));
}

void BM_ImaDecode(benchmark::State& state) {
    static const std::vector<uint8_t> blocks = ImaBlocks();
    const WAVEFORMATEX pcm = Pcm(8000);
    ImaRecord ima;
    Run(state, &ima.fixed, &pcm, blocks, static_cast<int64_t>(blocks.size() / 1024 * 2041));
}

void BM_Resample(benchmark::State& state, uint32_t from, uint32_t to) {
    static const std::vector<uint8_t> speech8k = Speech8k();
    static const std::vector<uint8_t> speech44k = Speech44k();
    const std::vector<uint8_t>& in = from == 8000 ? speech8k : speech44k;
    const WAVEFORMATEX src = Pcm(from), dst = Pcm(to);
    Run(state, &src, &dst, in, static_cast<int64_t>(in.size() / 2));
}

// Baseline in the same run: copying the 8000 Hz input once.
void BM_Memcpy(benchmark::State& state) {
    static const std::vector<uint8_t> speech = Speech8k();
    std::vector<uint8_t> out(speech.size());
    for (auto _ : state) {
        std::memcpy(out.data(), speech.data(), speech.size());
        benchmark::ClobberMemory();
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(speech.size() / 2) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ImaEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, 8000to16000, 8000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
