// Decodes test fixtures through the exports and writes what comes out, one
// file per fixture; built for Linux and for Windows from this one source, so
// the two libraries' outputs can be compared byte for byte.
//
//   fixture_driver OUTDIR FIXTURES_ROOT RELATIVE_PATH...
//
// Bare streams go through the codec objects (and G.726 also through an
// engine): *.g726 (the rate from "_16k".."_40k" in the name), *.aac (ADTS),
// *.amr (storage format), g711/codes.bin (A-law and mu-law); the 8000 Hz
// mono speech (speech.raw, speech_mono.raw) is encoded by G.726, G.711 and
// AAC. Every other
// fixture is opened as a recording and read at three output shapes (one
// output) and at its own rate and channels when its format record tells them
// (NAME.own.out).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

namespace {

constexpr uint32_t kPiece = 4096;
constexpr uint32_t kDecodeRoom = 1 << 20;
// Readers stop after this much PCM of one shape (the longest fixtures).
constexpr uint32_t kReadLimit = 64u << 20;

struct Shape {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
constexpr Shape kShapes[] = {{1, 8000, 16}, {2, 22050, 16}, {1, 16000, 8}};

struct G726Rate {
    const char* mark;
    int32_t codeBits;
};
constexpr G726Rate kG726Rates[] = {{"_16k", 2}, {"_24k", 3}, {"_32k", 4}, {"_40k", 5}};

// ISO/IEC 14496-3 sampling frequencies by index.
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

class Output {
public:
    void Int(int32_t value) { Bytes(&value, sizeof value); }
    void Bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    size_t size() const { return bytes_.size(); }
    bool WriteTo(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        const bool written = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        return std::fclose(f) == 0 && written;
    }

private:
    std::vector<uint8_t> bytes_;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t piece[kPiece];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) data->insert(data->end(), piece, piece + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// A format record with its first extra word: the samples per block of a
// coded side (240, whole packing groups at every G.726 rate).
#pragma pack(push, 1)
struct FormatRecord {
    WAVEFORMATEX format;
    uint16_t samplesPerBlock;
};
#pragma pack(pop)
constexpr uint16_t kBlockSamples = 240;

FormatRecord Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t bits) {
    FormatRecord r{};
    WAVEFORMATEX& f = r.format;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = bytesPerSecond;
    f.nBlockAlign = static_cast<uint16_t>(tag == 1 ? channels * bits / 8 : kBlockSamples * bits / 8);
    f.wBitsPerSample = bits;
    if (tag != 1) {
        f.cbSize = 2;
        r.samplesPerBlock = kBlockSamples;
    }
    return r;
}

// The whole stream through one codec's Decode (or Encode) in pieces, every
// call's lengths and the bytes written.
void ConvertWithCodec(AudioCodecType type, FormatRecord source, FormatRecord destination,
                      const std::vector<uint8_t>& data, Output* out, bool encode = false) {
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    out->Int(codec != nullptr);
    if (codec == nullptr) return;
    const int32_t opened = codec->Open(&source.format, &destination.format);
    out->Int(opened);
    std::vector<uint8_t> dst(kDecodeRoom);
    std::vector<uint8_t> src;
    for (size_t offset = 0; opened == 1 && offset < data.size();) {
        src.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(data.size(), offset + kPiece)));
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = src.data();
        h.cbSrcLength = static_cast<uint32_t>(src.size());
        h.pbDst = dst.data();
        h.cbDstLength = kDecodeRoom;
        out->Int(encode ? codec->Encode(&h) : codec->Decode(&h));
        out->Int(static_cast<int32_t>(h.cbSrcLengthUsed));
        out->Int(static_cast<int32_t>(h.cbDstLengthUsed));
        out->Bytes(dst.data(), std::min<uint32_t>(h.cbDstLengthUsed, kDecodeRoom));
        if (h.cbSrcLengthUsed == 0) break;
        offset += h.cbSrcLengthUsed;
    }
    out->Int(codec->Close());
    out->Int(OrnAudioRelease(codec, type, ORN_AUDIO_VERSION));
}

void DecodeG726(const std::string& name, const std::vector<uint8_t>& data, Output* out) {
    int32_t codeBits = 0;
    for (const G726Rate& r : kG726Rates) {
        if (name.find(r.mark) != std::string::npos) codeBits = r.codeBits;
    }
    out->Int(codeBits);
    if (codeBits == 0) return;
    const uint32_t bitRate = 8000u * static_cast<uint32_t>(codeBits);
    ConvertWithCodec(AUDIO_CODEC_G726, Format(100, 1, 8000, bitRate / 8, static_cast<uint16_t>(codeBits)),
                    Format(1, 1, 8000, 16000, 16), data, out);
    IOrnG72X* engine = G72X_Create(ORN_G72X_VERSION);
    out->Int(engine->Init(codeBits));
    std::vector<int16_t> samples(data.size() * 4 + 8);
    const int32_t n = engine->DecodeBuffer(data.data(), static_cast<int32_t>(data.size()), samples.data());
    out->Int(n);
    out->Bytes(samples.data(), static_cast<size_t>(n) * 2);
    out->Int(G72X_Release(engine, ORN_G72X_VERSION));
}

void DecodeAac(const std::vector<uint8_t>& data, Output* out) {
    // The first ADTS header tells the stream's rate and channels.
    const bool adts = data.size() >= 7 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0;
    const uint32_t index = adts ? (data[2] >> 2) & 15 : 15;
    const uint16_t channels = adts ? static_cast<uint16_t>(((data[2] & 1) << 2) | (data[3] >> 6)) : 0;
    out->Int(static_cast<int32_t>(index));
    if (index >= sizeof kAacRates / sizeof kAacRates[0] || channels == 0) return;
    const uint32_t rate = kAacRates[index];
    ConvertWithCodec(AUDIO_CODEC_AAC, Format(0x4147, channels, rate, 2000, 16),
                    Format(1, channels, rate, rate * 2u * channels, 16), data, out);
}

void DecodeAmr(const std::vector<uint8_t>& data, Output* out) {
    const std::string wide = "#!AMR-WB\n";
    const std::string narrow = "#!AMR\n";
    const auto starts = [&](const std::string& magic) {
        return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
    };
    const bool isWide = starts(wide);
    const size_t skip = isWide ? wide.size() : starts(narrow) ? narrow.size() : 0;
    out->Int(static_cast<int32_t>(skip));
    if (skip == 0) return;
    const uint32_t rate = isWide ? 16000 : 8000;
    const std::vector<uint8_t> frames(data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
    ConvertWithCodec(AUDIO_CODEC_AMR, Format(isWide ? 88 : 87, 1, rate, 0, 0), Format(1, 1, rate, rate * 2, 16),
                    frames, out);
}

void DecodeG711(const std::vector<uint8_t>& data, Output* out) {
    for (uint16_t tag : {uint16_t{6}, uint16_t{7}}) {
        ConvertWithCodec(AUDIO_CODEC_G711, Format(tag, 1, 8000, 8000, 8), Format(1, 1, 8000, 16000, 16), data, out);
    }
}

// 8000 Hz mono speech encoded by every codec that takes it as it is.
void EncodeSpeech(const std::vector<uint8_t>& data, Output* out) {
    const FormatRecord pcm = Format(1, 1, 8000, 16000, 16);
    for (const G726Rate& r : kG726Rates) {
        const uint16_t bits = static_cast<uint16_t>(r.codeBits);
        ConvertWithCodec(AUDIO_CODEC_G726, pcm, Format(100, 1, 8000, 1000u * bits, bits), data, out, true);
    }
    for (uint16_t tag : {uint16_t{6}, uint16_t{7}}) {
        ConvertWithCodec(AUDIO_CODEC_G711, pcm, Format(tag, 1, 8000, 8000, 8), data, out, true);
    }
    ConvertWithCodec(AUDIO_CODEC_AAC, pcm, Format(0x4147, 1, 8000, 2000, 0), data, out, true);
}

// One shape of a recording: read whole, then from a seek to a third of it.
void ReadShape(const std::string& path, const Shape& shape, Output* out) {
    std::vector<uint8_t> pcm(kPiece);
    void* reader = nullptr;
    const int32_t opened = KtAudioOpenA(path.c_str(), shape.channels, shape.rate, shape.bits, &reader);
    out->Int(opened);
    if (opened != 1) return;
    const int32_t duration = KtAudioGetDuration(reader);
    out->Int(duration);
    uint32_t got = 0;
    uint64_t total = 0;
    while (total < kReadLimit && KtAudioReadData(reader, pcm.data(), kPiece, &got) == 1 && got > 0) {
        out->Bytes(pcm.data(), got);
        total += got;
    }
    out->Int(static_cast<int32_t>(total));
    out->Int(static_cast<int32_t>(KtAudioGetTime(reader)));
    out->Int(KtAudioSeekToTime(reader, duration / 3));
    out->Int(static_cast<int32_t>(KtAudioGetTime(reader)));
    got = 0;
    out->Int(KtAudioReadData(reader, pcm.data(), kPiece, &got));
    out->Bytes(pcm.data(), got);
    out->Int(KtAudioClose(reader));
}

// The recording's own rate and channels, from its format record (WAV
// files; MPEG files have none): the shape that needs no rate conversion.
bool OwnShape(const std::string& path, Shape* shape) {
    void* reader = nullptr;
    if (KtAudioOpenA(path.c_str(), 1, 8000, 16, &reader) != 1) return false;
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    const bool known = KtAudioGetRawDataFormat(reader, &format, &size) == 1 && format != nullptr &&
                       format->nChannels >= 1 && format->nChannels <= 2;
    if (known) *shape = Shape{format->nChannels, format->nSamplesPerSec, 16};
    KtAudioClose(reader);
    return known;
}

// The recording at the three shapes (one output), and at its own shape
// (another).
void ReadRecording(const std::string& path, Output* out, Output* own) {
    for (const Shape& shape : kShapes) ReadShape(path, shape, out);
    Shape shape{};
    const bool known = OwnShape(path, &shape);
    own->Int(known);
    if (known) ReadShape(path, shape, own);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fixture_driver OUTDIR FIXTURES_ROOT RELATIVE_PATH...\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const std::string root = argv[2];
    int status = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        const std::string path = root + "/" + name;
        Output out;
        Output own;
        std::vector<uint8_t> data;
        const bool speech = EndsWith(name, "speech.raw") || EndsWith(name, "speech_mono.raw");
        if (EndsWith(name, ".g726") || EndsWith(name, ".aac") || EndsWith(name, ".amr") ||
            EndsWith(name, "codes.bin") || speech) {
            if (!ReadFile(path, &data)) {
                std::fprintf(stderr, "fixture_driver: cannot read %s\n", path.c_str());
                status = 1;
                continue;
            }
        }
        if (EndsWith(name, ".g726")) {
            DecodeG726(name, data, &out);
        } else if (EndsWith(name, ".aac")) {
            DecodeAac(data, &out);
        } else if (EndsWith(name, ".amr")) {
            DecodeAmr(data, &out);
        } else if (speech) {
            EncodeSpeech(data, &out);
        } else if (EndsWith(name, "codes.bin")) {
            DecodeG711(data, &out);
        } else {
            ReadRecording(path, &out, &own);
        }
        std::string outName = name;
        for (char& c : outName) {
            if (c == '/') c = '_';
        }
        const bool written = out.WriteTo(outDir + "/" + outName + ".out") &&
                             (own.size() == 0 || own.WriteTo(outDir + "/" + outName + ".own.out"));
        if (!written) {
            std::fprintf(stderr, "fixture_driver: cannot write %s\n", outName.c_str());
            status = 1;
        }
    }
    return status;
}
