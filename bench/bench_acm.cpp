// Conversion service speed in samples per second: IMA ADPCM encoding and
// decoding, and the rate changes 8000 -> 16000, 16000 -> 8000 and
// 44100 -> 8000 Hz on the same speech:
//   BM_Resample        ours, one complete conversion (start and end flags)
//   BM_PcmCodec        ours through the PCM codec, as a codec caller converts:
//                      4096-frame buffers without the end flag
//   BM_PcmCodecFile    the same, reading the input file and writing to
//                      /dev/null, for timing as a whole command
//   BM_Swresample      FFmpeg's default resampler (libswresample)
//   BM_SwresampleSoxr  FFmpeg's libsoxr option (resampler=soxr)
//   BM_SoxRate         SoX's "rate -v" effect (libsox)
// The peers get the same 4096-frame pieces and are flushed at the end.
// Input: s16le mono files named by ZV_ACM_BENCH_8K, ZV_ACM_BENCH_16K and
// ZV_ACM_BENCH_44K, and the IMA ADPCM WAV file named by ZV_ACM_BENCH_IMA; by
// default 60 s of the embedded speech sample, and the other inputs made
// from it by the service itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sox.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "acm_conversion.h"
#include "bench_input.h"
#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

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

constexpr size_t kPieceFrames = 4096;

// The speech at 8000, 16000 or 44100 Hz: the file the environment names, or
// the embedded sample taken to that rate by the service.
const char* SpeechPath(uint32_t rate) {
    return std::getenv(rate == 8000 ? "ZV_ACM_BENCH_8K" : rate == 16000 ? "ZV_ACM_BENCH_16K" : "ZV_ACM_BENCH_44K");
}

const std::vector<uint8_t>& Speech(uint32_t rate) {
    static const std::vector<uint8_t> speech8k = Speech8k();
    static std::vector<uint8_t> other[2];
    if (rate == 8000) return speech8k;
    std::vector<uint8_t>& speech = other[rate == 16000 ? 0 : 1];
    if (speech.empty()) {
        const WAVEFORMATEX pcm = Pcm(rate);
        speech = SpeechPath(rate) != nullptr ? ReadFile(SpeechPath(rate)) : Converted(Pcm(8000), &pcm, speech8k);
    }
    return speech;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void CountSamples(benchmark::State& state, size_t samples) {
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
    state.counters["input_samples"] = static_cast<double>(samples);
}

// The "data" chunk of the IMA ADPCM WAV file, or our encoding of the speech.
std::vector<uint8_t> ImaBlocks() {
    ImaRecord ima;
    if (const char* path = std::getenv("ZV_ACM_BENCH_IMA")) return zv::bench::DataChunk(ReadFile(path));
    return Converted(Pcm(8000), &ima.fixed, Speech(8000));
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
    CountSamples(state, static_cast<size_t>(samples));
}

void BM_ImaEncode(benchmark::State& state) {
    const std::vector<uint8_t>& speech = Speech(8000);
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
    const std::vector<uint8_t>& in = Speech(from);
    const WAVEFORMATEX src = Pcm(from), dst = Pcm(to);
    Run(state, &src, &dst, in, static_cast<int64_t>(in.size() / 2));
}

// The PCM codec converting `in` in 4096-frame buffers without the end flag;
// `sink` takes each buffer of output.
template <class Sink>
bool CodecConversion(uint32_t from, uint32_t to, const std::vector<uint8_t>& in, Sink sink) {
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_PCM, 33792);
    WAVEFORMATEX src = Pcm(from), dst = Pcm(to);
    bool ok = codec != nullptr && codec->Open(&src, &dst) == 1;
    uint32_t room = 0;
    ok = ok && codec->GetDstSize(kPieceFrames * 2, &room) == 1;
    std::vector<uint8_t> out(room + 4096);
    for (size_t at = 0; ok && at < in.size();) {
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = const_cast<uint8_t*>(&in[at]);
        h.cbSrcLength = static_cast<uint32_t>(std::min(kPieceFrames * 2, in.size() - at));
        h.pbDst = out.data();
        h.cbDstLength = static_cast<uint32_t>(out.size());
        ok = codec->Decode(&h) == 0 && h.cbSrcLengthUsed > 0;
        at += h.cbSrcLengthUsed;
        sink(out.data(), h.cbDstLengthUsed);
    }
    if (codec != nullptr) {
        codec->Close();
        OrnAudioRelease(codec, AUDIO_CODEC_PCM, 33792);
    }
    return ok;
}

void BM_PcmCodec(benchmark::State& state, uint32_t from, uint32_t to) {
    const std::vector<uint8_t>& in = Speech(from);
    size_t bytes = 0;
    for (auto _ : state) {
        if (!CodecConversion(from, to, in, [&](const uint8_t*, uint32_t n) { bytes += n; })) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
    CountSamples(state, in.size() / 2);
}

// As a command: read the file, convert, write to /dev/null.
void BM_PcmCodecFile(benchmark::State& state, uint32_t from, uint32_t to) {
    size_t samples = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> in = SpeechPath(from) != nullptr ? ReadFile(SpeechPath(from)) : Speech(from);
        std::FILE* out = std::fopen("/dev/null", "wb");
        const bool ok = out != nullptr && CodecConversion(from, to, in, [&](const uint8_t* p, uint32_t n) {
            std::fwrite(p, 1, n, out);
        });
        if (out != nullptr) std::fclose(out);
        if (!ok) {
            state.SkipWithError("conversion failed");
            return;
        }
        samples = in.size() / 2;
    }
    CountSamples(state, samples);
}

// libswresample on mono s16 in 4096-frame pieces, then flushed; `engine` is
// null for its own resampler or "soxr".
void Swresample(benchmark::State& state, uint32_t from, uint32_t to, const char* engine) {
    const std::vector<int16_t> in = Samples(Speech(from));
    std::vector<int16_t> out(kPieceFrames * to / from + 65536);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    for (auto _ : state) {
        SwrContext* swr = nullptr;
        swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, static_cast<int>(to), &mono, AV_SAMPLE_FMT_S16,
                            static_cast<int>(from), 0, nullptr);
        if (swr == nullptr || (engine != nullptr && av_opt_set(swr, "resampler", engine, 0) < 0) || swr_init(swr) < 0) {
            swr_free(&swr);
            state.SkipWithError("swresample refused the conversion");
            return;
        }
        uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
        const int room = static_cast<int>(out.size());
        int64_t made = 0;
        for (size_t at = 0; at < in.size(); at += kPieceFrames) {
            const uint8_t* src = reinterpret_cast<const uint8_t*>(&in[at]);
            made += swr_convert(swr, &dst, room, &src, static_cast<int>(std::min(kPieceFrames, in.size() - at)));
        }
        for (int n; (n = swr_convert(swr, &dst, room, nullptr, 0)) > 0;) made += n;
        benchmark::DoNotOptimize(made);
        swr_free(&swr);
    }
    CountSamples(state, in.size());
}

void BM_Swresample(benchmark::State& state, uint32_t from, uint32_t to) { Swresample(state, from, to, nullptr); }
void BM_SwresampleSoxr(benchmark::State& state, uint32_t from, uint32_t to) { Swresample(state, from, to, "soxr"); }

// The end of SoX's effects chain: takes the samples and keeps nothing.
int DiscardFlow(sox_effect_t*, const sox_sample_t*, sox_sample_t*, size_t*, size_t* osamp) {
    *osamp = 0;
    return SOX_SUCCESS;
}

const sox_effect_handler_t* DiscardHandler() {
    static const sox_effect_handler_t handler = {"discard", nullptr,      SOX_EFF_MCHAN, nullptr, nullptr,
                                                 DiscardFlow, nullptr, nullptr,       nullptr, 0};
    return &handler;
}

// SoX's "rate -v" from a raw stream in memory, its input read in 4096-frame
// pieces.
void BM_SoxRate(benchmark::State& state, uint32_t from, uint32_t to) {
    const std::vector<uint8_t>& in = Speech(from);
    sox_init();
    sox_globals.bufsiz = kPieceFrames;
    std::string rate = std::to_string(to);
    for (auto _ : state) {
        sox_signalinfo_t signal{static_cast<double>(from), 1, 16, 0, nullptr};
        sox_encodinginfo_t encoding{SOX_ENCODING_SIGN2, 16, 0, sox_option_no, sox_option_no, sox_option_no, sox_false};
        sox_format_t* ft = sox_open_mem_read(const_cast<uint8_t*>(in.data()), in.size(), &signal, &encoding, "raw");
        if (ft == nullptr) {
            state.SkipWithError("sox_open_mem_read");
            break;
        }
        sox_signalinfo_t target = ft->signal;
        target.rate = to;
        sox_effects_chain_t* chain = sox_create_effects_chain(&ft->encoding, &ft->encoding);
        sox_signalinfo_t interim = ft->signal;
        char* input[] = {reinterpret_cast<char*>(ft)};
        char* options[] = {const_cast<char*>("-v"), rate.data()};
        sox_effect_t* e = sox_create_effect(sox_find_effect("input"));
        sox_effect_options(e, 1, input);
        sox_add_effect(chain, e, &interim, &ft->signal);
        free(e);
        e = sox_create_effect(sox_find_effect("rate"));
        sox_effect_options(e, 2, options);
        sox_add_effect(chain, e, &interim, &target);
        free(e);
        e = sox_create_effect(DiscardHandler());
        sox_add_effect(chain, e, &interim, &target);
        free(e);
        sox_flow_effects(chain, nullptr, nullptr);
        sox_delete_effects_chain(chain);
        sox_close(ft);
    }
    sox_quit();
    CountSamples(state, in.size() / 2);
}

// Baseline in the same run: copying the 8000 Hz input once.
void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint8_t>& speech = Speech(8000);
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
BENCHMARK_CAPTURE(BM_PcmCodec, 8000to16000, 8000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Swresample, 8000to16000, 8000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwresampleSoxr, 8000to16000, 8000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoxRate, 8000to16000, 8000, 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, 16000to8000, 16000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodec, 16000to8000, 16000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Swresample, 16000to8000, 16000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwresampleSoxr, 16000to8000, 16000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoxRate, 16000to8000, 16000, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resample, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodec, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Swresample, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SwresampleSoxr, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SoxRate, 44100to8000, 44100, 8000)->Unit(benchmark::kMillisecond);
// One run each, for timing the whole command; the baselines keep the rate.
BENCHMARK_CAPTURE(BM_PcmCodecFile, 8000to16000, 8000, 16000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodecFile, 16000to8000, 16000, 8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodecFile, 44100to8000, 44100, 8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodecFile, 8000to8000, 8000, 8000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodecFile, 16000to16000, 16000, 16000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcmCodecFile, 44100to44100, 44100, 44100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
