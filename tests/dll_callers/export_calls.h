// One sequence of calls to all 25 exports and through both interfaces, made
// by a caller with MSVC's ABI on Windows and by a caller of the Linux
// library; both write what the calls return, so the outputs must be equal
// byte for byte.
//
// The includer provides the records (WAVEFORMATEX, ACMSTREAMHEADER,
// SYSTEMTIME), the interfaces (IOrnAudio, IOrnG72X), AudioCodecType and an
// Exports record of pointers to the 25 functions under the export names. The
// code uses no C or C++ runtime: the Windows caller has none.
#pragma once

#include <stdint.h>

namespace export_calls {

// Where the outputs go: one named output after another.
struct Sink {
    void* context;
    void (*begin)(void* context, const char* name);
    void (*write)(void* context, const void* data, uint32_t bytes);
};

constexpr uint32_t kCodecVersion = 33792;
constexpr uint32_t kEngineVersion = 33536;
// Two seconds of 8000 Hz speech-like signal, the engine's and codecs' input.
constexpr int kSignalSamples = 16000;
// Room for the PCM of the longest recording read (a minute at 16000 Hz 16-bit).
constexpr uint32_t kPcmRoom = 60 * 16000 * 2;
// The piece size of reading, so the outputs also show that pieces join.
constexpr uint32_t kReadPiece = 4000;

struct Buffers {
    int16_t signal[kSignalSamples];
    uint8_t codes[kSignalSamples * 2];
    int16_t samples[kSignalSamples * 2];
    uint8_t bytes[kSignalSamples * 2];
    uint8_t pcm[kPcmRoom];
    uint8_t raw[kPcmRoom];
};

inline void Put(const Sink& sink, const void* data, uint32_t bytes) { sink.write(sink.context, data, bytes); }

inline void PutInt(const Sink& sink, int32_t value) { Put(sink, &value, sizeof value); }

// A deterministic speech-like test signal in the 14-bit range: two
// harmonics whose pitch and loudness drift, with a little noise.
inline void MakeSignal(int16_t* out, int count) {
    uint32_t noise = 12345;
    int32_t phaseA = 0, phaseB = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t stepA = 300 + (i / 40) % 200;
        phaseA = (phaseA + stepA) & 0xFFFF;
        phaseB = (phaseB + 3 * stepA + 7) & 0xFFFF;
        const int32_t triA = phaseA < 0x8000 ? phaseA - 0x4000 : 0xC000 - phaseA;
        const int32_t triB = phaseB < 0x8000 ? phaseB - 0x4000 : 0xC000 - phaseB;
        const int32_t loudness = 4 + (i / 500) % 12;
        noise = noise * 1103515245u + 12345u;
        const int32_t n = static_cast<int32_t>((noise >> 16) & 0x3FF) - 512;
        out[i] = static_cast<int16_t>(((triA * loudness) / 16 + (triB * loudness) / 48 + n) & ~3);
    }
}

inline WAVEFORMATEX Pcm(uint32_t rate, uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

// A coded record with its first extra word, the samples per block.
#pragma pack(push, 1)
struct CodedFormat {
    WAVEFORMATEX format;
    uint16_t samplesPerBlock;
};
#pragma pack(pop)

// Blocks of 240 samples: whole packing groups at every code size.
constexpr uint16_t kBlockSamples = 240;

inline CodedFormat Coded(uint16_t tag, uint32_t bytesPerSecond, uint16_t bits) {
    CodedFormat f;
    f.format = Pcm(8000, bits);
    f.format.wFormatTag = tag;
    f.format.nAvgBytesPerSec = bytesPerSecond;
    f.format.nBlockAlign = static_cast<uint16_t>(kBlockSamples * bits / 8);
    f.format.cbSize = 2;
    f.samplesPerBlock = kBlockSamples;
    return f;
}

inline ACMSTREAMHEADER Header(uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&h);
    for (uint32_t i = 0; i < sizeof h; ++i) raw[i] = 0;
    h.cbStruct = sizeof h;
    h.pbSrc = src;
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

// The engine through all eight slots at every code size.
template <class Exports>
void CallEngine(const Exports& x, Buffers& b, const Sink& sink) {
    sink.begin(sink.context, "engine.bin");
    PutInt(sink, x.G72X_Create(kEngineVersion + 1) == nullptr ? 1 : 0);
    IOrnG72X* engine = x.G72X_Create(kEngineVersion);
    PutInt(sink, engine != nullptr ? 1 : 0);
    if (engine == nullptr) return;
    const int codeBits[] = {2, 3, 4, 5};
    for (int bits : codeBits) {
        PutInt(sink, engine->Init(bits) ? 1 : 0);
        const int32_t written = engine->EncodeBuffer(b.signal, kSignalSamples - 1, b.codes);
        PutInt(sink, written);
        Put(sink, b.codes, static_cast<uint32_t>(written));
        PutInt(sink, engine->Init(bits) ? 1 : 0);
        const int32_t decoded = engine->DecodeBuffer(b.codes, written, b.samples);
        PutInt(sink, decoded);
        Put(sink, b.samples, static_cast<uint32_t>(decoded) * 2);
        int32_t count = 20;
        PutInt(sink, engine->GetBufferSize(&count, true));
        PutInt(sink, count);
        count = 20;
        PutInt(sink, engine->GetBufferSize(&count, false));
        PutInt(sink, count);
        engine->ReorderCodes(bits, b.codes, written);
        Put(sink, b.codes, static_cast<uint32_t>(written));
    }
    PutInt(sink, engine->Init(6) ? 1 : 0);
    PutInt(sink, engine->Init(8) ? 1 : 0);
    const int32_t lawBytes = engine->EncodeBuffer(b.signal, 4000, b.codes);
    Put(sink, b.codes, static_cast<uint32_t>(lawBytes));
    const bool laws[] = {true, false};
    for (bool alaw : laws) {
        const int32_t n = engine->DecodeLawBuffer(b.codes, lawBytes, b.samples, alaw);
        PutInt(sink, n);
        Put(sink, b.samples, static_cast<uint32_t>(n) * 2);
    }
    engine->Pcm16To8(b.signal, b.bytes, 4000);
    Put(sink, b.bytes, 4000);
    engine->Pcm8To16(b.bytes, b.samples, 4000);
    Put(sink, b.samples, 8000);
    PutInt(sink, x.G72X_Release(engine, kEngineVersion + 1));
    PutInt(sink, x.G72X_Release(engine, kEngineVersion));
}

// One conversion through a codec's Encode or Decode, with its sizes.
inline void Convert(IOrnAudio* codec, bool encode, uint8_t* src, uint32_t srcLength, uint8_t* dst,
                    uint32_t dstLength, const Sink& sink) {
    ACMSTREAMHEADER h = Header(src, srcLength, dst, dstLength);
    h.cbSrcLengthUsed = 0xDEAD;
    h.cbDstLengthUsed = 0xBEEF;
    PutInt(sink, encode ? codec->Encode(&h) : codec->Decode(&h));
    PutInt(sink, static_cast<int32_t>(h.cbSrcLengthUsed));
    PutInt(sink, static_cast<int32_t>(h.cbDstLengthUsed));
    Put(sink, dst, h.cbDstLengthUsed <= dstLength ? h.cbDstLengthUsed : 0);
}

template <class Size>
void PutSizes(IOrnAudio* codec, const Sink& sink) {
    Size size = 0;
    PutInt(sink, codec->GetDstSize(1000, &size));
    PutInt(sink, static_cast<int32_t>(size));
    size = 0;
    PutInt(sink, codec->GetSrcSize(1000, &size));
    PutInt(sink, static_cast<int32_t>(size));
}

// G.726 at 32 and 24 kbit/s through the decorated factory, G.711 A-law
// through the plain one; each encodes the signal and decodes the codes.
template <class Exports, class Size>
void CallCodecs(const Exports& x, Buffers& b, const Sink& sink) {
    sink.begin(sink.context, "codecs.bin");
    PutInt(sink, x.OrnAudioCreate(AudioCodecType(7), kCodecVersion) == nullptr ? 1 : 0);
    PutInt(sink, x.OrnAudioCreate(AudioCodecType(4), kCodecVersion + 1) == nullptr ? 1 : 0);
    uint8_t* signal = reinterpret_cast<uint8_t*>(b.signal);
    const uint32_t signalBytes = kSignalSamples * 2;
    struct Case {
        int type;
        bool plainFactory;
        uint16_t tag;
        uint32_t bytesPerSecond;
        uint16_t codeBits;
        uint32_t pcmRate;
    };
    const Case cases[] = {{4, false, 100, 4000, 4, 8000}, {4, false, 20289, 3000, 3, 16000},
                          {6, true, 6, 8000, 8, 8000}};
    for (const Case& c : cases) {
        const AudioCodecType type = AudioCodecType(c.type);
        IOrnAudio* codec = c.plainFactory ? x.OrnAudioCreate2(type, kCodecVersion) : x.OrnAudioCreate(type, kCodecVersion);
        PutInt(sink, codec != nullptr ? 1 : 0);
        if (codec == nullptr) continue;
        WAVEFORMATEX pcm = Pcm(8000, 16);
        CodedFormat coded = Coded(c.tag, c.bytesPerSecond, c.codeBits);
        PutInt(sink, codec->Open(&pcm, &coded.format));
        PutSizes<Size>(codec, sink);
        Convert(codec, true, signal, signalBytes, b.codes, sizeof b.codes, sink);
        PutInt(sink, codec->Close());
        WAVEFORMATEX out = Pcm(c.pcmRate, 16);
        PutInt(sink, codec->Open(&coded.format, &out));
        PutSizes<Size>(codec, sink);
        const uint32_t codeBytes = signalBytes * c.codeBits / 16;
        Convert(codec, false, b.codes, codeBytes, reinterpret_cast<uint8_t*>(b.samples), sizeof b.samples, sink);
        PutInt(sink, codec->Close());
        PutInt(sink, c.plainFactory ? x.OrnAudioRelease2(codec, type, kCodecVersion)
                                    : x.OrnAudioRelease(codec, type, kCodecVersion));
    }
}

// A recording read whole in pieces at its own rate (mono), then again from
// a seek to the middle, with its times, records and raw data.
template <class Exports, class Size, class PathChar>
void CallReader(const Exports& x, Buffers& b, const PathChar* path, uint32_t rate, const char* name,
                const Sink& sink) {
    sink.begin(sink.context, name);
    void* reader = nullptr;
    const int32_t opened = x.KtAudioOpenW(path, 1, rate, 16, &reader);
    PutInt(sink, opened);
    if (opened != 1) return;
    const int32_t duration = x.KtAudioGetDuration(reader);
    PutInt(sink, duration);
    uint32_t total = 0;
    Size got = 0;
    while (total + kReadPiece <= kPcmRoom && x.KtAudioReadData(reader, b.pcm + total, kReadPiece, &got) == 1 &&
           got > 0) {
        total += static_cast<uint32_t>(got);
    }
    PutInt(sink, static_cast<int32_t>(total));
    Put(sink, b.pcm, total);
    PutInt(sink, static_cast<int32_t>(x.KtAudioGetTime(reader)));
    PutInt(sink, x.KtAudioSeekToTime(reader, duration / 2));
    PutInt(sink, static_cast<int32_t>(x.KtAudioGetTime(reader)));
    got = 0;
    PutInt(sink, x.KtAudioReadData(reader, b.pcm, kReadPiece * 2, &got));
    Put(sink, b.pcm, static_cast<uint32_t>(got));
    SYSTEMTIME start;
    uint8_t* startBytes = reinterpret_cast<uint8_t*>(&start);
    for (uint32_t i = 0; i < sizeof start; ++i) startBytes[i] = 0;
    PutInt(sink, x.KtAudioGetFileStartTime(reader, &start));
    Put(sink, &start, sizeof start);
    uint8_t kttz[112] = {0};
    PutInt(sink, x.KtAudioGetKTTZInfo(reader, kttz));
    Put(sink, kttz, sizeof kttz);
    WAVEFORMATEX* format = nullptr;
    Size formatSize = 0;
    const int32_t hasFormat = x.KtAudioGetRawDataFormat(reader, &format, &formatSize);
    PutInt(sink, hasFormat);
    if (hasFormat == 1 && format != nullptr) Put(sink, format, static_cast<uint32_t>(formatSize));
    PutInt(sink, x.KtAudioSeekToTime(reader, 0));
    Size rawBytes = 0;
    Size rawTime = 0;
    PutInt(sink, x.KtAudioGetRawData(reader, b.raw, 3000, &rawBytes, &rawTime));
    PutInt(sink, static_cast<int32_t>(rawTime));
    Put(sink, b.raw, static_cast<uint32_t>(rawBytes));
    PutInt(sink, x.KtAudioClose(reader));
}

// The raw data of a recording decoded by a raw-data decoder, the end
// flushed.
template <class Exports, class Size, class PathChar>
void CallRawDecoder(const Exports& x, Buffers& b, const PathChar* path, const Sink& sink) {
    sink.begin(sink.context, "raw_decoder.bin");
    void* reader = nullptr;
    PutInt(sink, x.KtAudioOpenW(path, 1, 8000, 16, &reader));
    if (reader == nullptr) return;
    WAVEFORMATEX* format = nullptr;
    Size formatSize = 0;
    Size rawBytes = 0;
    Size rawTime = 0;
    const bool haveRaw = x.KtAudioGetRawDataFormat(reader, &format, &formatSize) == 1 &&
                         x.KtAudioGetRawData(reader, b.raw, 6000, &rawBytes, &rawTime) == 1;
    PutInt(sink, haveRaw ? 1 : 0);
    void* decoder = nullptr;
    if (haveRaw) PutInt(sink, x.KtAudioDecRawDataOpen(format, 1, 8000, 16, &decoder));
    PutInt(sink, x.KtAudioClose(reader));
    if (decoder == nullptr) return;
    PutInt(sink, static_cast<int32_t>(x.KtAudioSrcSizeToDstSize(decoder, static_cast<uint32_t>(rawBytes))));
    uint32_t offset = 0;
    uint32_t out = 0;
    for (int call = 0; call < 64; ++call) {
        const uint32_t piece = offset < rawBytes ? 700 : 0;  // 0: the end of the stream
        const uint32_t length = offset + piece <= rawBytes ? piece : static_cast<uint32_t>(rawBytes) - offset;
        Size used = 0;
        Size produced = 0;
        const int32_t result =
            x.KtAudioDecRawData(decoder, b.raw + offset, length, &used, b.pcm + out, 20000, &produced);
        PutInt(sink, result);
        PutInt(sink, static_cast<int32_t>(used));
        PutInt(sink, static_cast<int32_t>(produced));
        offset += static_cast<uint32_t>(used);
        out += static_cast<uint32_t>(produced);
        if (length == 0 && produced == 0) break;
    }
    Put(sink, b.pcm, out);
    PutInt(sink, x.KtAudioDecRawDataClose(decoder));
}

// The ANSI path of the same recording, and the two kinds of denoise channel
// (on the signal taken as 16000 Hz 16-bit, and as 8000 Hz 8-bit).
template <class Exports, class Size>
void CallAnsiAndDenoise(const Exports& x, Buffers& b, const char* ansiPath, const Sink& sink) {
    sink.begin(sink.context, "ansi_denoise.bin");
    PutInt(sink, x.KtAudioOpenA("", 1, 8000, 16, nullptr));
    void* reader = nullptr;
    PutInt(sink, x.KtAudioOpenA(ansiPath, 1, 8000, 16, &reader));
    Size got = 0;
    if (reader != nullptr) {
        PutInt(sink, x.KtAudioReadData(reader, b.pcm, 32000, &got));
        Put(sink, b.pcm, static_cast<uint32_t>(got));
        PutInt(sink, x.KtAudioClose(reader));
    }
    const int32_t wide = x.KtDenoiseOpenEx(16000, 16, 0);
    PutInt(sink, wide);
    uint8_t* signal = reinterpret_cast<uint8_t*>(b.signal);
    const int32_t asked = x.KtDenoiseProcess(wide, nullptr, kSignalSamples * 2, nullptr);
    PutInt(sink, asked);
    const int32_t done = x.KtDenoiseProcess(wide, signal, kSignalSamples * 2, b.raw);
    PutInt(sink, done);
    Put(sink, b.raw, done > 0 ? static_cast<uint32_t>(done) : 0);
    PutInt(sink, x.KtDenoiseClose(wide));
    const int32_t narrow = x.KtDenoiseOpen(8000, 0);
    PutInt(sink, narrow);
    for (int i = 0; i < 8000; ++i) b.bytes[i] = static_cast<uint8_t>((b.signal[i] >> 8) + 128);
    const int32_t cleaned = x.KtDenoiseProcess(narrow, b.bytes, 8000, b.raw);
    PutInt(sink, cleaned);
    Put(sink, b.raw, cleaned > 0 ? static_cast<uint32_t>(cleaned) : 0);
    PutInt(sink, x.KtDenoiseClose(narrow));
}

// Paths: a G.726 WAV (8000 Hz), an AAC-in-WAV (16000 Hz) and an MPEG audio
// file (22050 Hz), all mono, and the G.726 WAV's name again in the ANSI code
// page. Reading at the recordings' own rates keeps the rate converter, whose
// filter design follows each system's libm, out of these comparisons.
template <class Exports, class Size, class PathChar>
void CallAll(const Exports& x, Buffers& b, const PathChar* const (&paths)[3], const char* ansiG726Path,
             const Sink& sink) {
    MakeSignal(b.signal, kSignalSamples);
    CallEngine(x, b, sink);
    CallCodecs<Exports, Size>(x, b, sink);
    const char* const names[] = {"g726_wav.bin", "aac_wav.bin", "mp3.bin"};
    const uint32_t rates[] = {8000, 16000, 22050};
    for (int i = 0; i < 3; ++i) CallReader<Exports, Size>(x, b, paths[i], rates[i], names[i], sink);
    CallRawDecoder<Exports, Size>(x, b, paths[0], sink);
    CallAnsiAndDenoise<Exports, Size>(x, b, ansiG726Path, sink);
}

}  // namespace export_calls
