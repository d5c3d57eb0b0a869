// MP3 reading speed in samples per second: the whole file through
// KtAudioOpenW/KtAudioReadData at the stream's own format, and through the
// decoding context counting its frames without decoding them (the probe).
// The file is ZV_BENCH_INPUT, else the CBR fixture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "file/mpa_decoding.h"
#include "zidovave/zidovave.h"

namespace {

// Times two passes over one MP3 file: a full decode to 16-bit PCM through the reader exports, and
// a walk that only counts frames in the decoding context. The decode first asks a short-lived
// context for the stream's channels and rate, then opens the reader with them. Both open and close
// the file inside the timed loop and add up samples over all iterations, counting each channel's
// separately.
std::string InputPath() {
    const char* input = std::getenv("ZV_BENCH_INPUT");
    return input != nullptr ? input : std::string(ZV_FIXTURES_DIR) + "/mpa/l3_cbr_44k_stereo.mp3";
}

// Each byte becomes one UTF-16 unit, which is right for ASCII paths.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The stream's own channels and rate, from the context.
zv::file::MpaOutputFormat StreamFormat(const std::u16string& path) {
    zv::file::CMpaContext* context = nullptr;
    zv::file::MpaOutputFormat format{};
    // After a failed open the caller gets a zeroed format: 0 channels at rate 0.
    if (zv::file::MpaOpenFileW(&context, path.c_str(), 1) != zv::file::MPA_OK) return format;
    int32_t bytes = 0;
    // One frame is counted before the format is asked for; its byte count is not used.
    zv::file::MpaDecodeCount(context, &bytes);
    zv::file::MpaGetOutputFormat(context, &format);
    zv::file::MpaClose(context);
    return format;
}

void BM_ReaderOwnFormat(benchmark::State& state) {
    const std::u16string path = Utf16(InputPath());
    const zv::file::MpaOutputFormat format = StreamFormat(path);
    std::vector<uint8_t> buffer(64 * 1024);
    int64_t samples = 0;
    for (auto _ : state) {
        void* reader = nullptr;
        if (!KtAudioOpenW(path.c_str(), static_cast<uint16_t>(format.channels),
                          static_cast<uint32_t>(format.samplesPerSec), 16, &reader)) {
            state.SkipWithError("open failed");
            return;
        }
        uint32_t got = 0;
        // A successful read of 0 bytes also ends the loop. A full buffer of 65536 bytes adds 32768
        // samples.
        while (KtAudioReadData(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &got) && got > 0) {
            samples += got / 2;
        }
        KtAudioClose(reader);
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

void BM_ContextCountOnly(benchmark::State& state) {
    const std::u16string path = Utf16(InputPath());
    int64_t samples = 0;
    for (auto _ : state) {
        zv::file::CMpaContext* context = nullptr;
        if (zv::file::MpaOpenFileW(&context, path.c_str(), 1) != zv::file::MPA_OK) {
            state.SkipWithError("open failed");
            return;
        }
        int32_t bytes = 0;
        while (zv::file::MpaDecodeCount(context, &bytes) == zv::file::MPA_OK) samples += bytes / 2;
        zv::file::MpaClose(context);
    }
    // The sum already covers every iteration, so it is not multiplied by iterations().
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ReaderOwnFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContextCountOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
