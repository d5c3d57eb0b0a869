// WAV recording reading through the exports in samples per second: each
// format at its own rate and channels in 16 bits, 8000 -> 16000 Hz, and the
// bare libfaad2 calls on the same AAC frames (the baseline of the AAC WAV).
// Input: the WAV files named by ZV_WAV_BENCH_<NAME> (PCM16, ALAW, MULAW,
// IMA, MSADPCM, AAC, G726, GSM, MP3; the AAC one holds ADTS frames under tag
// 16711, the MP3 one MPEG audio layer III under tag 85), their
// ten times longer versions in ZV_WAV_BENCH_<NAME>_10H, and the ADTS stream
// of the AAC one in ZV_WAV_BENCH_ADTS; a benchmark whose file is not named
// is skipped.
//
// `bench_wav_reader --read-once FILE` reads FILE once at its own format and
// prints the samples per channel and the process's peak resident memory in
// KiB, for the peak memory comparison of bench/compare_wav_reader.sh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/faad_decoder.h"
#include "zidovave/zidovave.h"

namespace {

constexpr uint32_t kRequestBytes = 16384;

struct Pass {
    bool ok = false;
    uint64_t frames = 0;  // samples per channel delivered
};

// Opens the file at its own format, or at `rate` when given, and reads it to
// the end.
Pass ReadThrough(const std::string& path, uint32_t rate = 0) {
    Pass pass;
    const std::u16string wide(path.begin(), path.end());
    void* reader = nullptr;
    if (KtAudioOpenW(wide.c_str(), 1, 8000, 16, &reader) != 1) return pass;
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    const bool known = KtAudioGetRawDataFormat(reader, &format, &size) == 1;
    const uint16_t channels = known ? format->nChannels : 0;
    const uint32_t own = known ? format->nSamplesPerSec : 0;
    KtAudioClose(reader);
    if (!known || KtAudioOpenW(wide.c_str(), channels, rate != 0 ? rate : own, 16, &reader) != 1) return pass;
    std::vector<uint8_t> buffer(kRequestBytes);
    uint32_t got = 0;
    uint64_t bytes = 0;
    while (KtAudioReadData(reader, buffer.data(), kRequestBytes, &got) == 1 && got > 0) bytes += got;
    KtAudioClose(reader);
    pass.ok = true;
    pass.frames = bytes / (2u * channels);
    return pass;
}

void BM_Read(benchmark::State& state, const char* variable, uint32_t rate) {
    const char* path = std::getenv(variable);
    if (path == nullptr) return state.SkipWithError("no input file");
    uint64_t frames = 0;
    for (auto _ : state) {
        const Pass pass = ReadThrough(path, rate);
        if (!pass.ok) return state.SkipWithError("the reader refused the file");
        frames = pass.frames;
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["output_samples"] = static_cast<double>(frames);
}

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// libfaad2 alone, configured as the decoding stream configures it, on the
// ADTS bytes in memory (read from the file in every pass, as the reader does).
void BM_FaadAlone(benchmark::State& state) {
    const char* path = std::getenv("ZV_WAV_BENCH_ADTS");
    if (path == nullptr) return state.SkipWithError("no input file");
    uint64_t frames = 0;
    for (auto _ : state) {
        std::vector<uint8_t> aac = ReadFile(path);
        zv::core::CFaadDecoder faad;
        if (aac.empty() || !faad.Configure(2, 8000)) return state.SkipWithError("configure");
        const int32_t skipped = faad.Init(aac.data(), static_cast<uint32_t>(aac.size()));
        if (skipped < 0) return state.SkipWithError("init");
        uint64_t samples = 0;
        for (size_t at = static_cast<size_t>(skipped); at < aac.size();) {
            const zv::core::FaadFrame f = faad.Decode(aac.data() + at, static_cast<uint32_t>(aac.size() - at));
            if (f.error != 0 || f.bytesConsumed == 0) break;
            samples += f.channels != 0 ? f.samples / f.channels : 0;
            benchmark::DoNotOptimize(f.pcm);
            at += f.bytesConsumed;
        }
        frames = samples;
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["output_samples"] = static_cast<double>(frames);
}

BENCHMARK_CAPTURE(BM_Read, pcm16, "ZV_WAV_BENCH_PCM16", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, alaw, "ZV_WAV_BENCH_ALAW", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, mulaw, "ZV_WAV_BENCH_MULAW", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, ima, "ZV_WAV_BENCH_IMA", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, msadpcm, "ZV_WAV_BENCH_MSADPCM", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, aac, "ZV_WAV_BENCH_AAC", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, g726, "ZV_WAV_BENCH_G726", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, gsm, "ZV_WAV_BENCH_GSM", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, mp3, "ZV_WAV_BENCH_MP3", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, pcm16_to_16k, "ZV_WAV_BENCH_PCM16", 16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaadAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, pcm16_10h, "ZV_WAV_BENCH_PCM16_10H", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, alaw_10h, "ZV_WAV_BENCH_ALAW_10H", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, mulaw_10h, "ZV_WAV_BENCH_MULAW_10H", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, ima_10h, "ZV_WAV_BENCH_IMA_10H", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, msadpcm_10h, "ZV_WAV_BENCH_MSADPCM_10H", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, aac_10h, "ZV_WAV_BENCH_AAC_10H", 0)->Unit(benchmark::kMillisecond);

// The process's peak resident memory in KiB (VmHWM), 0 when unknown.
long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

int ReadOnce(const char* path) {
    const Pass pass = ReadThrough(path);
    if (!pass.ok) return 1;
    std::printf("%llu %ld\n", static_cast<unsigned long long>(pass.frames), PeakResidentKib());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) return ReadOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
