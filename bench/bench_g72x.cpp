// G.726 encode and decode at each rate and G.711 compression and expansion,
// in samples per second. The input is the interop speech fixture, or the
// s16le file named by ZV_BENCH_INPUT (bench/compare_g72x.sh passes an hour).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/g711.h"
#include "core/g72x_state.h"

namespace {

const std::vector<int16_t>& Input() {
    static const std::vector<int16_t> samples = [] {
        const char* override = std::getenv("ZV_BENCH_INPUT");
        const std::string path = override != nullptr ? override : std::string(ZV_FIXTURES_DIR) + "/g726/speech.raw";
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 2);
        for (size_t i = 0; i < s.size(); ++i) {
            s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        return s;
    }();
    return samples;
}

int32_t Count() { return static_cast<int32_t>(Input().size()); }

void Report(benchmark::State& state) {
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count(), benchmark::Counter::kIsRate);
}

void BM_G726Encode(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    std::vector<uint8_t> out(Input().size());
    zv::core::g72x_state engine;
    for (auto _ : state) {
        engine.Init(bits);
        benchmark::DoNotOptimize(engine.EncodeBuffer(Input().data(), Count(), out.data()));
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_G726Decode(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    zv::core::g72x_state engine;
    engine.Init(bits);
    std::vector<uint8_t> codes(Input().size());
    codes.resize(static_cast<size_t>(engine.EncodeBuffer(Input().data(), Count(), codes.data())));
    std::vector<int16_t> out(Input().size() + 8);
    for (auto _ : state) {
        engine.Init(bits);
        benchmark::DoNotOptimize(engine.DecodeBuffer(codes.data(), static_cast<int32_t>(codes.size()), out.data()));
        benchmark::ClobberMemory();
    }
    Report(state);
}

// range(0): 1 A-law, 0 mu-law.
void BM_G711Compress(benchmark::State& state) {
    const bool alaw = state.range(0) != 0;
    std::vector<uint8_t> out(Input().size());
    zv::core::g72x_state engine;
    engine.Init(8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.EncodeLawBuffer(Input().data(), Count(), out.data(), alaw));
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_G711Expand(benchmark::State& state) {
    const bool alaw = state.range(0) != 0;
    zv::core::g72x_state engine;
    engine.Init(8);
    std::vector<uint8_t> codes(Input().size());
    engine.EncodeLawBuffer(Input().data(), Count(), codes.data(), alaw);
    std::vector<int16_t> out(Input().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.DecodeLawBuffer(codes.data(), Count(), out.data(), alaw));
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(BM_G726Encode)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G726Decode)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711Compress)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711Expand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
