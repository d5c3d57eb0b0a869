// G.726 encode and decode at each rate and G.711 compression and expansion,
// in samples per second, each beside its peer called in the same process on
// the same samples in the same frames: FFmpeg's g726le, pcm_alaw and
// pcm_mulaw through libavcodec, SoX's A-law and mu-law reading through
// libsox; and each G.726 kernel of the engine on its own, the scalar coder
// beside the vector ones. The input is the interop speech fixture, or the s16le file named by
// ZV_BENCH_INPUT (bench/compare_g72x.sh passes an hour).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <sox.h>
}

#include "core/g711.h"
#include "core/g72x_kernels.h"
#include "core/g72x_state.h"

namespace {

// Samples per frame wherever the peer does not fix its own frame size.
constexpr int32_t kFrame = 4096;

// The samples are loaded on the first call and kept for the whole run, so the codecs and their
// peers share one array. A file that cannot be opened gives an empty vector, and an odd last byte
// is dropped by the division.
const std::vector<int16_t>& Input() {
    static const std::vector<int16_t> samples = [] {
        const char* override = std::getenv("ZV_BENCH_INPUT");
        const std::string path = override != nullptr ? override : std::string(ZV_FIXTURES_DIR) + "/g726/speech.raw";
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 2);
        for (size_t i = 0; i < s.size(); ++i) {
            // Assembled low byte first, whatever the host's byte order. The uint8_t casts stop a
            // negative char from spreading its sign over the other byte: FF FF becomes 0xFFFF and
            // then -1.
            s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        }
        return s;
    }();
    return samples;
}

// The count has to fit int32_t; an hour at 8000 Hz is 28,800,000 samples.
int32_t Count() { return static_cast<int32_t>(Input().size()); }

// Called after the timing loop, when iterations() is final. Each iteration is credited with the
// whole input, and kIsRate divides the total by the measured time.
void Report(benchmark::State& state) {
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count(), benchmark::Counter::kIsRate);
}

// An opened libavcodec coder for mono 8000 Hz s16 audio.
struct AvCoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();

    // An encoder takes its code size from the bit rate, the G.726 decoder from bitsPerCodedSample;
    // callers pass 0 for the one that does not apply. The fields must be set before avcodec_open2,
    // which reads them. A codec name that was not found arrives here as null and ends in the same
    // exception as a failed open.
    AvCoder(const AVCodec* codec, int64_t bitRate, int bitsPerCodedSample) {
        context = avcodec_alloc_context3(codec);
        context->sample_rate = 8000;
        context->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&context->ch_layout, 1);
        context->bit_rate = bitRate;
        context->bits_per_coded_sample = bitsPerCodedSample;
        if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("avcodec_open2");
    }
    ~AvCoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
    // The three pointers are owned, so a copy would free them twice.
    AvCoder(const AvCoder&) = delete;
    AvCoder& operator=(const AvCoder&) = delete;
};

// Looked up by name because the "le" variant, which packs codes from the low bits up, is a codec
// of its own. Null when libavcodec was built without it.
const AVCodec* G726Encoder() { return avcodec_find_encoder_by_name("g726le"); }

// FFmpeg's G.726 encoder takes frames of its own size; ours gets the same.
int32_t G726Frame(int bits) {
    // Opened only to learn frame_size, which the encoder sets while opening. The bit rate is bits
    // per sample times 8000: 2 gives 16000, 5 gives 40000.
    AvCoder coder(G726Encoder(), bits * 8000, 0);
    return coder.context->frame_size;
}

// Feeds the samples to an FFmpeg encoder frame by frame and drains its packets.
int64_t AvEncode(AvCoder& coder, int32_t frame) {
    int64_t bytes = 0;
    for (int32_t offset = 0; offset < Count(); offset += frame) {
        // Only the last frame can be short: 10000 samples in frames of 4096 go out as 4096, 4096
        // and 1808.
        const int32_t n = Count() - offset < frame ? Count() - offset : frame;
        AVFrame* f = coder.frame;
        f->nb_samples = n;
        f->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&f->ch_layout, 1);
        // Allocated once per coder, after the sample count, format and layout that determine its
        // size. The first frame is the longest, so later ones fit the same buffer.
        if (f->buf[0] == nullptr) av_frame_get_buffer(f, 0);
        // The encoder may still hold a reference to the previous frame's buffer; this gives the
        // frame one of its own before the samples are overwritten.
        av_frame_make_writable(f);
        std::memcpy(f->data[0], Input().data() + offset, static_cast<size_t>(n) * 2);
        avcodec_send_frame(coder.context, f);
        while (avcodec_receive_packet(coder.context, coder.packet) == 0) {
            bytes += coder.packet->size;
            av_packet_unref(coder.packet);
        }
    }
    return bytes;
}

void BM_G726Encode(benchmark::State& state) {
    Input();  // read before the timing
    const int bits = static_cast<int>(state.range(0));
    const int32_t frame = G726Frame(bits);
    // One byte per sample is more than enough, as a packed code takes at most 5 bits. Every frame
    // overwrites the one before.
    std::vector<uint8_t> out(static_cast<size_t>(frame));
    zv::core::g72x_state engine;
    for (auto _ : state) {
        // ADPCM adapts from sample to sample, so each pass restarts the state and codes the same
        // sequence; within a pass it carries over from frame to frame.
        engine.Init(bits);
        for (int32_t offset = 0; offset < Count(); offset += frame) {
            const int32_t n = Count() - offset < frame ? Count() - offset : frame;
            benchmark::DoNotOptimize(engine.EncodeBuffer(Input().data() + offset, n, out.data()));
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_G726EncodeFFmpeg(benchmark::State& state) {
    Input();  // read before the timing
    const int bits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new coder per pass matches the engine's Init, so opening and closing it count in the
        // measured time.
        AvCoder coder(G726Encoder(), bits * 8000, 0);
        benchmark::DoNotOptimize(AvEncode(coder, coder.context->frame_size));
    }
    Report(state);
}

// The hour's codes at one rate, kFrame code words per packet.
std::vector<uint8_t> G726Codes(int bits) {
    zv::core::g72x_state engine;
    engine.Init(bits);
    std::vector<uint8_t> codes(Input().size());
    // Cut to whole frames so that the codes divide evenly into packets: 10000 samples leave 8192,
    // two packets.
    const int32_t whole = Count() / kFrame * kFrame;
    // The buffer starts at one byte per sample and shrinks to the byte count that EncodeBuffer
    // returns.
    codes.resize(static_cast<size_t>(engine.EncodeBuffer(Input().data(), whole, codes.data())));
    return codes;
}

void BM_G726Decode(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const std::vector<uint8_t> codes = G726Codes(bits);
    // Exact at each rate because 4096 is a multiple of 8: 1024, 1536, 2048 and 2560 bytes for 2 to
    // 5 bits.
    const int32_t packet = kFrame * bits / 8;
    std::vector<int16_t> out(kFrame);
    zv::core::g72x_state engine;
    for (auto _ : state) {
        engine.Init(bits);
        // The unsigned subtraction cannot wrap: offset advances only when a full packet was left,
        // so it never passes codes.size().
        for (size_t offset = 0; codes.size() - offset >= static_cast<size_t>(packet); offset += packet) {
            benchmark::DoNotOptimize(engine.DecodeBuffer(codes.data() + offset, packet, out.data()));
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

// Each kernel of the engine on its own (range 0: scalar, SSE2, AVX2 in
// kKernels order; range 1: code bits), encoding the input and then decoding
// what it gave, in frames of kFrame samples.
void BM_G726Kernel(benchmark::State& state) {
    const zv::core::g72x::Kernel& kernel = *zv::core::g72x::kKernels[static_cast<size_t>(state.range(0))];
    if (!kernel.supported()) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    const size_t rate = static_cast<size_t>(state.range(1) - 2);
    const int32_t n = Count() / kFrame * kFrame;
    std::vector<uint8_t> codes(static_cast<size_t>(n));
    std::vector<int16_t> samples(static_cast<size_t>(n));
    for (auto _ : state) {
        zv::core::g72x::CoderState encoder = zv::core::g72x::ResetState(), decoder = encoder;
        for (int32_t offset = 0; offset < n; offset += kFrame) {
            const int32_t bytes = kernel.encode[rate](encoder, Input().data() + offset, kFrame, codes.data());
            benchmark::DoNotOptimize(kernel.decode[rate](decoder, codes.data(), bytes * 8 / static_cast<int32_t>(state.range(1)),
                                                         samples.data()));
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernel.name);
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
}

void BM_G726DecodeFFmpeg(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    std::vector<uint8_t> codes = G726Codes(bits);
    const int32_t packet = kFrame * bits / 8;
    for (auto _ : state) {
        // The decoder learns the code size from bits_per_coded_sample, since raw G.726 codes carry
        // no header to tell it.
        AvCoder coder(avcodec_find_decoder_by_name("g726le"), 0, bits);
        int64_t samples = 0;
        for (size_t offset = 0; codes.size() - offset >= static_cast<size_t>(packet); offset += packet) {
            // The packet only borrows these bytes. It has no reference-counted buffer behind it,
            // so libavcodec makes its own copy when it has to keep them.
            coder.packet->data = codes.data() + offset;
            coder.packet->size = packet;
            avcodec_send_packet(coder.context, coder.packet);
            while (avcodec_receive_frame(coder.context, coder.frame) == 0) {
                samples += coder.frame->nb_samples;
                av_frame_unref(coder.frame);
            }
        }
        // Drops the borrowed pointer before the coder frees its packet; the bytes belong to the
        // vector.
        coder.packet->data = nullptr;
        coder.packet->size = 0;
        benchmark::DoNotOptimize(samples);
    }
    Report(state);
}

// range(0): 1 A-law, 0 mu-law.
void BM_G711Compress(benchmark::State& state) {
    Input();  // read before the timing
    const bool alaw = state.range(0) != 0;
    std::vector<uint8_t> out(kFrame);
    zv::core::g72x_state engine;
    // Done once, outside the loop: G.711 maps each sample by itself, so no state has to restart
    // between passes.
    engine.Init(8);
    for (auto _ : state) {
        for (int32_t offset = 0; offset < Count(); offset += kFrame) {
            const int32_t n = Count() - offset < kFrame ? Count() - offset : kFrame;
            benchmark::DoNotOptimize(engine.EncodeLawBuffer(Input().data() + offset, n, out.data(), alaw));
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

void BM_G711CompressFFmpeg(benchmark::State& state) {
    Input();  // read before the timing
    const char* name = state.range(0) != 0 ? "pcm_alaw" : "pcm_mulaw";
    for (auto _ : state) {
        AvCoder coder(avcodec_find_encoder_by_name(name), 0, 0);
        // PCM encoders fix no frame size of their own, so this one gets the same kFrame pieces as
        // the engine.
        benchmark::DoNotOptimize(AvEncode(coder, kFrame));
    }
    Report(state);
}

// One byte per sample, so codes[i] belongs to sample i and, unlike in G726Codes, the tail after
// the last whole frame is kept.
std::vector<uint8_t> LawCodes(bool alaw) {
    std::vector<uint8_t> codes(Input().size());
    if (alaw) {
        zv::core::LinearToALaw(Input().data(), Count(), codes.data());
    } else {
        zv::core::LinearToMuLaw(Input().data(), Count(), codes.data());
    }
    return codes;
}

void BM_G711Expand(benchmark::State& state) {
    const bool alaw = state.range(0) != 0;
    const std::vector<uint8_t> codes = LawCodes(alaw);
    std::vector<int16_t> out(kFrame);
    zv::core::g72x_state engine;
    engine.Init(8);
    for (auto _ : state) {
        for (int32_t offset = 0; offset < Count(); offset += kFrame) {
            const int32_t n = Count() - offset < kFrame ? Count() - offset : kFrame;
            benchmark::DoNotOptimize(engine.DecodeLawBuffer(codes.data() + offset, n, out.data(), alaw));
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

// SoX reading the codes from memory as an "al" or "ul" stream, kFrame
// samples per sox_read (its 32-bit samples carry the 16-bit value on top).
void BM_G711ExpandSoX(benchmark::State& state) {
    const bool alaw = state.range(0) != 0;
    std::vector<uint8_t> codes = LawCodes(alaw);
    std::vector<sox_sample_t> out(kFrame);
    sox_init();
    // Rate, channels, precision, length and multiplier. A headerless stream cannot supply the rate
    // and channels itself, so they are given here.
    sox_signalinfo_t signal{8000, 1, 8, 0, nullptr};
    for (auto _ : state) {
        sox_format_t* ft = sox_open_mem_read(codes.data(), codes.size(), &signal, nullptr, alaw ? "al" : "ul");
        if (ft == nullptr) throw std::runtime_error("sox_open_mem_read");
        size_t samples = 0;
        // A pass ends at the first read that returns 0 samples; short reads before it are still
        // added.
        for (size_t n; (n = sox_read(ft, out.data(), out.size())) > 0;) samples += n;
        sox_close(ft);
        benchmark::DoNotOptimize(samples);
    }
    sox_quit();
    Report(state);
}

// SoX's expansion without its stream layer: one lookup per code in the table
// of all 256 codes as sox_read gives them.
void BM_G711ExpandSoXTable(benchmark::State& state) {
    const bool alaw = state.range(0) != 0;
    const std::vector<uint8_t> codes = LawCodes(alaw);
    int16_t table[256];
    {
        uint8_t all[256];
        // With the codes in ascending order, the sample read at position c is the expansion of
        // code c.
        for (int c = 0; c < 256; ++c) all[c] = static_cast<uint8_t>(c);
        sox_sample_t wide[256];
        sox_init();
        sox_signalinfo_t signal{8000, 1, 8, 0, nullptr};
        sox_format_t* ft = sox_open_mem_read(all, sizeof all, &signal, nullptr, alaw ? "al" : "ul");
        // Anything short of 256 samples would leave table entries unset, so it stops the run.
        if (ft == nullptr || sox_read(ft, wide, 256) != 256) throw std::runtime_error("sox_read");
        sox_close(ft);
        sox_quit();
        // Brings the 16-bit value down from the upper half: 524288 becomes 8. Division keeps the
        // sign of negative samples.
        for (int c = 0; c < 256; ++c) table[c] = static_cast<int16_t>(wide[c] / 65536);
    }
    std::vector<int16_t> out(kFrame);
    for (auto _ : state) {
        for (int32_t offset = 0; offset < Count(); offset += kFrame) {
            const int32_t n = Count() - offset < kFrame ? Count() - offset : kFrame;
            // A uint8_t index stays within 0..255, so the lookup needs no bounds check.
            for (int32_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = table[codes[static_cast<size_t>(offset + i)]];
            // The loop is inline and nothing reads its result. Exposing the pointer and then
            // clobbering memory forces the stores, which the compiler could otherwise drop.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    Report(state);
}

BENCHMARK(BM_G726Encode)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G726EncodeFFmpeg)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G726Decode)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G726DecodeFFmpeg)->DenseRange(2, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G726Kernel)->ArgsProduct({{0, 1, 2}, {2, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711Compress)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711CompressFFmpeg)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711Expand)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711ExpandSoX)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711ExpandSoXTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
