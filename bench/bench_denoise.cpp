// Noise suppression throughput: a minute of noisy speech through the
// KtDenoise exports, beside speexdsp's preprocessor run directly on the same
// frames with the same settings (the baseline that the exports' framing,
// sample conversion and locking add to).
#include <benchmark/benchmark.h>

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "zidovave/zidovave.h"

namespace {

constexpr int kRepeats = 10;          // 10 x 6 s of speech
constexpr uint32_t kFrameSize = 320;  // samples per frame in both shapes
constexpr uint32_t kCallFrames = 8;   // frames per KtDenoiseProcess call

// The speech sample repeated, at 8000 Hz or (interpolated) 16000 Hz, with
// seeded white noise at 10 dB SNR.
std::vector<int16_t> NoisySpeech(bool wide) {
    const auto path = std::filesystem::path(ZV_FIXTURES_DIR).parent_path().parent_path() / "tools/sample/speech_8k.raw";
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> once(bytes.size() / 2);
    std::memcpy(once.data(), bytes.data(), once.size() * 2);
    std::vector<int16_t> speech;
    for (int r = 0; r < kRepeats; ++r) {
        for (size_t i = 0; i < once.size(); ++i) {
            speech.push_back(once[i]);
            if (wide) speech.push_back(static_cast<int16_t>((once[i] + once[std::min(i + 1, once.size() - 1)]) / 2));
        }
    }
    double power = 0;
    for (const int16_t s : speech) power += double(s) * s;
    const double amplitude = std::sqrt(3 * power / static_cast<double>(speech.size()) / 10);
    std::mt19937 random(2024);
    for (int16_t& s : speech) {
        const double u = random() / 4294967295.0 * 2 - 1;
        s = static_cast<int16_t>(std::clamp(std::lround(s + amplitude * u), -32768L, 32767L));
    }
    speech.resize(speech.size() / kFrameSize * kFrameSize);
    return speech;
}

void Report(benchmark::State& state, size_t samples, uint32_t samplesPerSec) {
    const double n = static_cast<double>(samples) * static_cast<double>(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    // Real-time factor: seconds of processing per second of audio.
    state.counters["rtf"] = benchmark::Counter(n / samplesPerSec, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Through the exports: open, the whole signal in calls of kCallFrames frames, close.
void Exports(benchmark::State& state, bool wide) {
    const std::vector<int16_t> speech = NoisySpeech(wide);
    std::vector<uint8_t> src;
    if (wide) {
        src.resize(speech.size() * 2);
        std::memcpy(src.data(), speech.data(), src.size());
    } else {
        for (const int16_t s : speech) src.push_back(static_cast<uint8_t>((s >> 8) + 128));
    }
    std::vector<uint8_t> dst(src.size());
    const uint32_t sampleBytes = wide ? 2 : 1;
    const uint32_t callBytes = kCallFrames * kFrameSize * sampleBytes;
    const uint32_t samplesPerSec = wide ? 16000 : 8000;
    for (auto _ : state) {
        const int32_t channel = KtDenoiseOpenEx(samplesPerSec, wide ? 16 : 8, 0);
        for (size_t at = 0; at < src.size(); at += callBytes) {
            const uint32_t length = static_cast<uint32_t>(std::min<size_t>(callBytes, src.size() - at));
            KtDenoiseProcess(channel, src.data() + at, length, dst.data() + at);
        }
        KtDenoiseClose(channel);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Report(state, speech.size(), samplesPerSec);
}

// Baseline: the same frames as 16-bit samples, each copied into a frame
// buffer and cleaned there by the preprocessor with the channel's settings.
void Preprocessor(benchmark::State& state, bool wide) {
    std::vector<int16_t> speech = NoisySpeech(wide);
    if (!wide) {
        for (int16_t& s : speech) s = static_cast<int16_t>(((s >> 8) * 256));
    }
    std::vector<int16_t> out(speech.size());
    const int samplesPerSec = wide ? 16000 : 8000;
    for (auto _ : state) {
        SpeexPreprocessState* st = speex_preprocess_state_init(kFrameSize, samplesPerSec);
        int32_t on = 1;
        float level = 0.3f;
        float decay = 0.4f;
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &level);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &decay);
        for (size_t at = 0; at < speech.size(); at += kFrameSize) {
            std::memcpy(out.data() + at, speech.data() + at, kFrameSize * sizeof(int16_t));
            speex_preprocess_run(st, out.data() + at);
        }
        speex_preprocess_state_destroy(st);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state, speech.size(), static_cast<uint32_t>(samplesPerSec));
}

void BM_DenoiseExports_8k8bit(benchmark::State& state) { Exports(state, false); }
void BM_DenoisePreprocessor_8k8bit(benchmark::State& state) { Preprocessor(state, false); }
void BM_DenoiseExports_16k16bit(benchmark::State& state) { Exports(state, true); }
void BM_DenoisePreprocessor_16k16bit(benchmark::State& state) { Preprocessor(state, true); }

BENCHMARK(BM_DenoiseExports_8k8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenoisePreprocessor_8k8bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenoiseExports_16k16bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenoisePreprocessor_16k16bit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
