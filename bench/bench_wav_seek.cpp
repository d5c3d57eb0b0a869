// Seeks in WAV recordings: 200 seeks to random times (a fixed seed), each
// followed by one second of reading at the recording's own format, in the
// files named by ZV_WAV_SEEK_<NAME> (G726, GSM, MP3 for MP3 in WAV, and any
// other name given). BM_Seek/<name> opens the file and seeks at once, so the
// stateful decoders find no checkpoint ahead of them yet;
// BM_SeekAfterReading/<name> reads the recording through first (not timed),
// passing every checkpoint. Counters: seconds per seek (with its second of
// audio), and the memory the checkpoints hold after the seeks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "file/acm_file.h"

namespace {

constexpr int kSeeks = 200;
constexpr uint32_t kSeed = 24;

struct Opened {
    zv::file::CAcmFile reader;
    uint32_t bytesPerSecond = 0;
};

bool Open(const char* path, Opened* o) {
    const std::string name(path);
    const std::u16string wide(name.begin(), name.end());
    zv::file::CAcmFile probe;
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    if (!probe.Open(wide.c_str(), 1, 8000, 16) || !probe.GetRawDataFormat(&format, &size)) return false;
    const uint16_t channels = format->nChannels;
    const uint32_t rate = format->nSamplesPerSec;
    o->bytesPerSecond = rate * channels * 2;
    return o->reader.Open(wide.c_str(), channels, rate, 16);
}

// Reads up to one second from where the reader stands.
void ReadSecond(zv::file::CAcmFile& reader, std::vector<uint8_t>& buffer) {
    uint32_t got = 0;
    reader.ReadData(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
    benchmark::DoNotOptimize(got);
}

void BM_Seeks(benchmark::State& state, const char* variable, bool readFirst) {
    const char* path = std::getenv(variable);
    if (path == nullptr) return state.SkipWithError("no input file");
    size_t checkpoints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Opened o;
        if (!Open(path, &o)) return state.SkipWithError("the reader refused the file");
        std::vector<uint8_t> buffer(o.bytesPerSecond);
        if (readFirst) {
            while (o.reader.Duration() > 0 && o.reader.GetTime() < static_cast<uint32_t>(o.reader.Duration())) {
                uint32_t got = 0;
                if (!o.reader.ReadData(buffer.data(), static_cast<uint32_t>(buffer.size()), &got)) break;
            }
        }
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<int32_t> times(0, std::max(o.reader.Duration() - 1000, 0));
        state.ResumeTiming();
        for (int i = 0; i < kSeeks; ++i) {
            o.reader.SeekToTime(times(random));
            ReadSecond(o.reader, buffer);
        }
        state.PauseTiming();
        checkpoints = o.reader.CheckpointBytes();
        state.ResumeTiming();
    }
    state.counters["s/seek"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeeks,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["checkpoint_KiB"] = static_cast<double>(checkpoints) / 1024;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Seeks, g726, "ZV_WAV_SEEK_G726", false)->Name("BM_Seek/g726")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seeks, gsm, "ZV_WAV_SEEK_GSM", false)->Name("BM_Seek/gsm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seeks, mp3, "ZV_WAV_SEEK_MP3", false)->Name("BM_Seek/mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seeks, g726_read, "ZV_WAV_SEEK_G726", true)
    ->Name("BM_SeekAfterReading/g726")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seeks, gsm_read, "ZV_WAV_SEEK_GSM", true)
    ->Name("BM_SeekAfterReading/gsm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seeks, mp3_read, "ZV_WAV_SEEK_MP3", true)
    ->Name("BM_SeekAfterReading/mp3")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
