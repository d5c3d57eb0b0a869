// Opening a one-hour MP3 file, which indexes its frames (one pass over the
// frame headers), beside decoding the whole file through the same context:
// open ms, decode ms, their ratio, and the index's bytes per hour. The
// files repeat the audio frames of the 8000 Hz mono fixture (MPEG-2.5 layer
// III, 16 kbit/s) and of the 44100 Hz stereo one (MPEG-1 layer III,
// 128 kbit/s) for an hour, written to the temporary folder first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input.h"
#include "file/mpa_decoding.h"
#include "platform/mpeg/mpa_frame_header.h"
#include "platform/mpeg/xing_header.h"

namespace {

constexpr double kHourSeconds = 3600;

struct HourFile {
    std::string path;
    double seconds = 0;
};

// The fixture's audio frames (a leading "Xing"/"Info" frame left out),
// repeated to an hour.
HourFile WriteHour(const std::string& fixture) {
    const std::vector<uint8_t> file = zv::bench::ReadFile(std::string(ZV_FIXTURES_DIR) + "/mpa/" + fixture);
    size_t begin = 0;
    size_t frames = 0;
    zv::platform::MpaFrameHeader header;
    for (size_t at = 0; at + 4 <= file.size() && zv::platform::ParseMpaFrameHeader(&file[at], &header);
         at += header.frameLength) {
        if (at == 0 && zv::platform::HasInfoTag(header, file.data(), file.size())) {
            begin = header.frameLength;
            continue;
        }
        ++frames;
    }
    HourFile hour;
    hour.path = (std::filesystem::temp_directory_path() / ("zv_bench_hour_" + fixture)).string();
    const double pieceSeconds = static_cast<double>(frames) * header.samplesPerFrame / header.sampleRate;
    const auto repeats = static_cast<size_t>(kHourSeconds / pieceSeconds) + 1;
    std::FILE* out = std::fopen(hour.path.c_str(), "wb");
    if (out == nullptr) return hour;
    for (size_t i = 0; i < repeats; ++i) std::fwrite(file.data() + begin, 1, file.size() - begin, out);
    std::fclose(out);
    hour.seconds = pieceSeconds * static_cast<double>(repeats);
    return hour;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenBesideDecodeOfAnHour(benchmark::State& state, const char* fixture) {
    const HourFile hour = WriteHour(fixture);
    const std::u16string path(hour.path.begin(), hour.path.end());
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state) {
        const auto opening = std::chrono::steady_clock::now();
        zv::file::CMpaContext* context = nullptr;
        int32_t duration = 0;
        if (zv::file::MpaOpenFileW(&context, path.c_str(), 1) != zv::file::MPA_OK ||
            zv::file::MpaGetDuration(context, &duration) != zv::file::MPA_OK) {
            state.SkipWithError("open failed");
            break;
        }
        const double openMs = MsSince(opening);
        const auto decoding = std::chrono::steady_clock::now();
        int32_t got = 0;
        while (zv::file::MpaDecode(context, buffer.data(), static_cast<int32_t>(buffer.size()), &got) ==
                   zv::file::MPA_OK &&
               got > 0) {
        }
        const double decodeMs = MsSince(decoding);
        state.counters["open_ms"] = openMs;
        state.counters["decode_ms"] = decodeMs;
        state.counters["open/decode"] = openMs / decodeMs;
        state.counters["index_bytes_per_hour"] =
            static_cast<double>(context->IndexBytes()) * kHourSeconds / hour.seconds;
        state.counters["duration_s"] = duration / 1000.0;
        zv::file::MpaClose(context);
    }
    std::remove(hour.path.c_str());
}

BENCHMARK_CAPTURE(BM_OpenBesideDecodeOfAnHour, 16k_8000_mono, "l3_8k_mono.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenBesideDecodeOfAnHour, 128k_44100_stereo, "l3_cbr_44k_stereo.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
