// AAC encoding and decoding in samples per second, and the decoding stream
// beside the bare FAAD2 calls on the same frames (the baseline).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/aac/aac_lc_engine.h"
#include "codec/orn_aac.h"
#include "core/faad_decoder.h"
#include "platform/acm/conversion_service.h"

namespace {

// A file that can't be opened gives an empty vector, not an error, so a caller sees a missing
// fixture only as zero bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The static is filled on the first call and shared after that. The benchmarks call this ahead of
// their timing loops, so the disk read is not measured.
const std::vector<uint8_t>& Speech8k() {
    static const std::vector<uint8_t> pcm = ReadFile(std::string(ZV_FIXTURES_DIR) + "/../../tools/sample/speech_8k.raw");
    return pcm;
}

// nBlockAlign and cbSize stay zero; a caller that needs a block size sets it afterwards, as
// BM_AcmAacDecode does.
WAVEFORMATEX Format(uint16_t tag, uint32_t rate, uint16_t channels, uint32_t avg, uint16_t bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = avg;
    f.wBitsPerSample = bits;
    return f;
}

// The header only borrows both buffers, so they must outlive its use. A fresh one per conversion
// starts with both used-length fields at zero.
ACMSTREAMHEADER Header(const uint8_t* src, size_t srcLength, uint8_t* dst, size_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(src);
    h.cbSrcLength = static_cast<uint32_t>(srcLength);
    h.pbDst = dst;
    h.cbDstLength = static_cast<uint32_t>(dstLength);
    return h;
}

// 6 s of 8000 Hz speech, encoded in one-second buffers as a recorder would.
void BM_AacEncode8kMono(benchmark::State& state) {
    const std::vector<uint8_t>& pcm = Speech8k();
    zv::codec::COrnAAC codec;
    // 2000 bytes per second is 16000 bit/s, the rate the engine baseline below sets directly.
    WAVEFORMATEX src = Format(1, 8000, 1, 16000, 16), dst = Format(0x4147, 8000, 1, 2000, 0);
    if (codec.Open(&src, &dst) != 1) return state.SkipWithError("open");
    std::vector<uint8_t> out(65536);
    // Counted in bytes: 16384 bytes are 8192 samples, or eight frames of 1024, which is 1.024 s at
    // 8000 Hz.
    const size_t second = 16384;  // eight whole frames
    int64_t samples = 0;
    for (auto _ : state) {
        // A tail shorter than one buffer is left out. For 96000 bytes the loop runs five times and
        // leaves 14080. The unsigned subtraction can't wrap, because `at` moves on only when a
        // whole buffer remained.
        for (size_t at = 0; pcm.size() - at >= second; at += second) {
            ACMSTREAMHEADER h = Header(pcm.data() + at, second, out.data(), out.size());
            codec.Encode(&h);
            // Counts the input the codec reports as consumed, two bytes to a sample.
            samples += h.cbSrcLengthUsed / 2;
        }
    }
    // The total already covers all iterations, so kIsRate only has to divide it by the elapsed
    // time.
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacEncode8kMono)->Unit(benchmark::kMillisecond);

// Baseline: the engine alone on the same samples, one segment per second of
// input like the stream (look-ahead, frames, drain, counter reset).
void BM_AacEngineDirect8kMono(benchmark::State& state) {
    const std::vector<uint8_t>& pcm = Speech8k();
    uint32_t inputSamples = 0, maxOutput = 0;
    // Open also fills in the frame length and the largest output size, which size the two buffers
    // below.
    std::unique_ptr<zv::codec::CAacLcEngine> engine = zv::codec::CAacLcEngine::Open(8000, 1, &inputSamples, &maxOutput);
    if (engine == nullptr) return state.SkipWithError("open");
    zv::codec::AacEncConfiguration* config = engine->GetCurrentConfiguration();
    config->bitRate = 16000;
    config->bandWidth = 4000;
    // The edits above go through the pointer to the current configuration; handing it back here
    // lets the engine accept or refuse them.
    if (!engine->SetConfiguration(config)) return state.SkipWithError("configuration");
    std::vector<float> frame(inputSamples);
    std::vector<uint8_t> out(maxOutput);
    const size_t second = 16384;
    int64_t samples = 0;
    for (auto _ : state) {
        for (size_t at = 0; pcm.size() - at >= second; at += second) {
            // Steps in bytes, two per sample. The segment must be a whole number of engine frames,
            // or the last one would read beyond it; with 1024 samples a frame is 2048 bytes and
            // eight fit.
            for (size_t f = at; f < at + second; f += 2 * inputSamples) {
                for (uint32_t i = 0; i < inputSamples; ++i) {
                    // Joins a little-endian pair and restores the sign: bytes 00 80 become 0x8000,
                    // then -32768. The float keeps the 16-bit scale and is not normalised to 1.0.
                    frame[i] = static_cast<int16_t>(pcm[f + 2 * i] | (pcm[f + 2 * i + 1] << 8));
                }
                benchmark::DoNotOptimize(engine->Encode(frame.data(), inputSamples, out.data(), maxOutput));
            }
            benchmark::DoNotOptimize(engine->Encode(frame.data(), 0, out.data(), maxOutput));
            engine->ResetCounters();
            samples += second / 2;
        }
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AacEngineDirect8kMono)->Unit(benchmark::kMillisecond);

struct Stream {
    std::vector<uint8_t> aac;
    uint32_t rate;
    uint16_t channels;
};

// Both files are loaded on the first call, whichever is asked for. `which` is the benchmark's
// argument and must be 0 or 1.
const Stream& Fixture(int which) {
    static const Stream streams[] = {
        {ReadFile(std::string(ZV_FIXTURES_DIR) + "/aac/speech_sine_44k_stereo_128k.aac"), 44100, 2},
        {ReadFile(std::string(ZV_FIXTURES_DIR) + "/aac/speech_8k_mono_16k.aac"), 8000, 1},
    };
    return streams[which];
}

// The decoding stream through COrnAAC: a fresh codec per pass, one Decode
// call over the whole stream.
void BM_AacDecode(benchmark::State& state) {
    const Stream& s = Fixture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(1 << 21);
    int64_t samples = 0;
    for (auto _ : state) {
        // Building and opening the codec inside the loop makes its setup part of the measured
        // time, as it is in BM_FaadDirect.
        zv::codec::COrnAAC codec;
        WAVEFORMATEX src = Format(0x4147, s.rate, s.channels, 2000, 0), dst = Format(1, s.rate, s.channels, 0, 16);
        if (codec.Open(&src, &dst) != 1) return state.SkipWithError("open");
        ACMSTREAMHEADER h = Header(s.aac.data(), s.aac.size(), out.data(), out.size());
        codec.Decode(&h);
        samples += h.cbDstLengthUsed / 2;
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
// Argument 0 selects the 44100 Hz stereo fixture, 1 the 8000 Hz mono one.
BENCHMARK(BM_AacDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline: the same FAAD2 calls straight on the stream, samples copied out.
void BM_FaadDirect(benchmark::State& state) {
    const Stream& s = Fixture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> aac = s.aac;
    // The whole decoded stream must fit in these 1048576 samples, about 11.9 s of 44100 Hz stereo.
    std::vector<int16_t> out(1 << 20);
    int64_t samples = 0;
    for (auto _ : state) {
        zv::core::CFaadDecoder faad;
        if (!faad.Configure(2, s.rate)) return state.SkipWithError("configure");
        // Init's result is used as the offset of the first frame to decode.
        size_t at = static_cast<size_t>(faad.Init(aac.data(), static_cast<uint32_t>(aac.size())));
        size_t written = 0;
        while (at < aac.size()) {
            const zv::core::FaadFrame f = faad.Decode(aac.data() + at, static_cast<uint32_t>(aac.size() - at));
            // A frame that consumes nothing would leave `at` in place and repeat forever, so it
            // ends the pass just as an error does.
            if (f.error != 0 || f.bytesConsumed == 0) break;
            // f.samples counts all channels together: 2048 samples in 2 channels are 1024 frames.
            // The zero test avoids a division by zero.
            const uint32_t frames = f.channels == 0 ? 0 : f.samples / f.channels;
            for (uint32_t i = 0; i < frames; ++i) {
                // The read stride is the decoder's channel count, the number written is the
                // fixture's. If a mono stream comes back as two channels, only samples 0, 2, 4 and
                // so on are kept.
                for (uint32_t ch = 0; ch < s.channels; ++ch) out[written++] = f.pcm[i * f.channels + ch];
            }
            at += f.bytesConsumed;
        }
        benchmark::DoNotOptimize(out.data());
        samples += static_cast<int64_t>(written);
    }
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FaadDirect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The conversion service's AAC driver on the same stream, one conversion.
void BM_AcmAacDecode(benchmark::State& state) {
    using namespace zv::platform;
    const Stream& s = Fixture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(1 << 21);
    const WAVEFORMATEX src = Format(0x4147, s.rate, s.channels, 2000, 0);
    // The PCM side is described in full here: 44100 Hz stereo gives 176400 bytes per second and,
    // below, a block of 4 bytes.
    WAVEFORMATEX dst = Format(1, s.rate, s.channels, s.rate * 2 * s.channels, 16);
    dst.nBlockAlign = static_cast<uint16_t>(2 * s.channels);
    HACMSTREAM stream = nullptr;
    // Opened once before timing, unlike the codec in BM_AacDecode; the start flag makes each pass
    // a new conversion on the same stream.
    if (acmStreamOpen(&stream, nullptr, &src, &dst, nullptr, 0, 0, 0) != 0) return state.SkipWithError("open");
    int64_t samples = 0;
    for (auto _ : state) {
        ACMSTREAMHEADER h = Header(s.aac.data(), s.aac.size(), out.data(), out.size());
        // ACM wants a header prepared before it is converted and unprepared afterwards, and each
        // pass has a new header, so both calls are timed too.
        acmStreamPrepareHeader(stream, &h, 0);
        acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END);
        acmStreamUnprepareHeader(stream, &h, 0);
        samples += h.cbDstLengthUsed / 2;
    }
    acmStreamClose(stream, 0);
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AcmAacDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
