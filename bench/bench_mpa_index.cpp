// Opening an MP3 file, which indexes its frames (one pass over the frame
// headers), beside decoding the whole file through the same context:
// - an hour from the page cache: open ms, decode ms, their ratio, and the
//   index's bytes per hour;
// - ten hours from the disk: the file's pages dropped from the page cache
//   first (posix_fadvise DONTNEED after a sync; `cached_before` is the part
//   of its pages still resident, by mincore), the cold open beside the
//   decoding of the whole, in elapsed and in processor time, and beside a
//   plain read of the cold file in 64 KiB blocks (the floor of any open that
//   reads every frame header);
// - the passes over an hour's file that `zidovave info`, `zidovave decode`
//   (at another rate) and Python's `zidovave.open` without a rate make: the
//   bytes their process read through read calls (its /proc I/O record, less
//   that of the same program on the half-second fixture) over the size,
//   and their read calls. Opening indexes once, so info and Python's open
//   read the file once, decode twice (the index, then the decoding).
// The files repeat the audio frames of the 8000 Hz mono fixture (MPEG-2.5
// layer III, 16 kbit/s) and of the 44100 Hz stereo one (MPEG-1 layer III,
// 128 kbit/s), written to the temporary folder first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_input.h"
#include "process_reads.h"
#include "file/mpa_decoding.h"
#include "platform/mpeg/mpa_frame_header.h"
#include "platform/mpeg/xing_header.h"

namespace {

constexpr double kHourSeconds = 3600;
constexpr size_t kDecodeBytes = 64 * 1024;

struct HourFile {
    std::string path;
    double seconds = 0;
};

// The fixture's audio frames (a leading "Xing"/"Info" frame left out),
// repeated for the hours asked, or once.
HourFile WriteHours(const std::string& fixture, double hours, const std::string& name) {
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
    hour.path = (std::filesystem::temp_directory_path() / ("zv_bench_" + name + "_" + fixture)).string();
    const double pieceSeconds = static_cast<double>(frames) * header.samplesPerFrame / header.sampleRate;
    const size_t repeats = hours > 0 ? static_cast<size_t>(hours * kHourSeconds / pieceSeconds) + 1 : 1;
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

// Processor time of this process, which reads and decodes on one thread.
double CpuMsSince(std::clock_t start) { return static_cast<double>(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC; }

// Opens the context and starts it (the index); null on failure.
zv::file::CMpaContext* OpenIndexed(const std::u16string& path, int32_t* duration) {
    zv::file::CMpaContext* context = nullptr;
    if (zv::file::MpaOpenFileW(&context, path.c_str(), 1) != zv::file::MPA_OK) return nullptr;
    if (zv::file::MpaGetDuration(context, duration) != zv::file::MPA_OK) {
        zv::file::MpaClose(context);
        return nullptr;
    }
    return context;
}

void DecodeToEnd(zv::file::CMpaContext* context) {
    std::vector<uint8_t> buffer(kDecodeBytes);
    int32_t got = 0;
    while (zv::file::MpaDecode(context, buffer.data(), static_cast<int32_t>(buffer.size()), &got) ==
               zv::file::MPA_OK &&
           got > 0) {
    }
}

// Written back and dropped from the page cache; the part of its pages still
// resident after that.
double DropFromPageCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 1;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const auto size = static_cast<size_t>(lseek(fd, 0, SEEK_END));
    double resident = 1;
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> pages((size + page - 1) / page);
        if (mincore(map, size, pages.data()) == 0) {
            size_t in = 0;
            for (const unsigned char p : pages) in += p & 1;
            resident = static_cast<double>(in) / static_cast<double>(pages.size());
        }
        munmap(map, size);
    }
    close(fd);
    return resident;
}

// Reads the file from start to end in blocks of the reader's size, as the
// system was told it would be; ms.
double PlainReadMs(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> block(kDecodeBytes);
    while (read(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    return MsSince(start);
}

struct Timings {
    double openMs = 0;
    double openCpuMs = 0;
    double decodeMs = 0;
    double decodeCpuMs = 0;
    double indexBytes = 0;
    int32_t durationMs = 0;
};

// Opens the file (which indexes it), then decodes it all; false when it does not open.
bool OpenAndDecode(const std::string& file, Timings* t) {
    const std::u16string path(file.begin(), file.end());
    const auto opening = std::chrono::steady_clock::now();
    const std::clock_t openingCpu = std::clock();
    zv::file::CMpaContext* context = OpenIndexed(path, &t->durationMs);
    if (context == nullptr) return false;
    t->openMs = MsSince(opening);
    t->openCpuMs = CpuMsSince(openingCpu);
    const auto decoding = std::chrono::steady_clock::now();
    const std::clock_t decodingCpu = std::clock();
    DecodeToEnd(context);
    t->decodeMs = MsSince(decoding);
    t->decodeCpuMs = CpuMsSince(decodingCpu);
    t->indexBytes = static_cast<double>(context->IndexBytes());
    zv::file::MpaClose(context);
    return true;
}

void BM_OpenBesideDecodeOfAnHour(benchmark::State& state, const char* fixture) {
    const HourFile hour = WriteHours(fixture, 1, "hour");
    for (auto _ : state) {
        Timings t;
        if (!OpenAndDecode(hour.path, &t)) {
            state.SkipWithError("open failed");
            break;
        }
        state.counters["open_ms"] = t.openMs;
        state.counters["decode_ms"] = t.decodeMs;
        state.counters["open/decode"] = t.openMs / t.decodeMs;
        state.counters["index_bytes_per_hour"] = t.indexBytes * kHourSeconds / hour.seconds;
        state.counters["duration_s"] = t.durationMs / 1000.0;
    }
    std::remove(hour.path.c_str());
}

void BM_ColdOpenBesideDecodeOfTenHours(benchmark::State& state, const char* fixture) {
    const HourFile hours = WriteHours(fixture, 10, "ten_hours");
    for (auto _ : state) {
        DropFromPageCache(hours.path);
        state.counters["cold_plain_read_ms"] = PlainReadMs(hours.path);
        state.counters["cached_before"] = DropFromPageCache(hours.path);
        Timings t;
        if (!OpenAndDecode(hours.path, &t)) {
            state.SkipWithError("open failed");
            break;
        }
        state.counters["cold_open_ms"] = t.openMs;
        state.counters["cold_open_cpu_ms"] = t.openCpuMs;
        state.counters["decode_ms"] = t.decodeMs;
        state.counters["decode_cpu_ms"] = t.decodeCpuMs;
        state.counters["open/decode"] = t.openMs / t.decodeMs;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(hours.path)) / 1e6;
        state.counters["duration_h"] = t.durationMs / 3.6e6;
    }
    std::remove(hours.path.c_str());
}

void BM_FilePassesOfTheToolAndPython(benchmark::State& state) {
    const char* fixture = "l3_cbr_44k_stereo.mp3";
    const HourFile hour = WriteHours(fixture, 1, "passes");
    const HourFile frame = WriteHours(fixture, 0, "frame");
    const auto size = static_cast<double>(std::filesystem::file_size(hour.path));
    const std::string wav = hour.path + ".wav";
    const std::vector<std::string> none;
    for (auto _ : state) {
        // The program's own reads, on a short file, are taken off.
        const auto passes = [&](const std::string& name, std::vector<std::string> args, size_t fileArg,
                                const std::vector<std::string>& env) {
            const zv::test::ProcessReads all = zv::test::ReadsOf(args, env);
            args[fileArg] = frame.path;
            const zv::test::ProcessReads own = zv::test::ReadsOf(args, env);
            state.counters[name + "_passes"] = (all.bytes - own.bytes) / size;
            state.counters[name + "_read_calls"] = all.calls - own.calls;
        };
        passes("info", {ZV_TOOL, "info", hour.path}, 2, none);
        passes("decode", {ZV_TOOL, "decode", hour.path, "--rate", "8000", "-o", wav, "-q"}, 2, none);
#ifdef ZV_PYTHONPATH
        passes("python_open",
               {"/usr/bin/python3", "-c", "import sys, zidovave; zidovave.open(sys.argv[1]).close()", hour.path}, 3,
               {"PYTHONPATH=" ZV_PYTHONPATH, "PYTHONDONTWRITEBYTECODE=1"});
#endif
        state.counters["file_MB"] = size / 1e6;
    }
    std::remove(wav.c_str());
    std::remove(hour.path.c_str());
    std::remove(frame.path.c_str());
}

BENCHMARK_CAPTURE(BM_OpenBesideDecodeOfAnHour, 16k_8000_mono, "l3_8k_mono.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenBesideDecodeOfAnHour, 128k_44100_stereo, "l3_cbr_44k_stereo.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ColdOpenBesideDecodeOfTenHours, 16k_8000_mono, "l3_8k_mono.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColdOpenBesideDecodeOfTenHours, 128k_44100_stereo, "l3_cbr_44k_stereo.mp3")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilePassesOfTheToolAndPython)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
