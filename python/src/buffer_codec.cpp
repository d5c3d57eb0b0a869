/*
 * Codes whole PCM buffers and decodes coded ones with a codec picked by name. The constructor
 * settles the codec's description and the one PCM shape it accepts; the coding methods are const
 * and build streams, writers and codec objects per call, so no coding state passes between calls.
 * Encoding runs through a codec stream into a sink that fills a vector or feeds a WAV writer.
 * Decoding drives a codec object directly, chunk by chunk.
 */
#include "buffer_codec.h"

#include <algorithm>
#include <array>

#include "codec_stream.h"
#include "module_error.h"
#include "output_file.h"
#include "tool_error.h"
#include "wav_writer.h"

namespace zv::python {

namespace {

using Kind = ModuleError::Kind;

struct AmrCodec {
    const char* name;
    uint16_t tag;
    uint32_t rate;
};

// The AMR decoders by name: storage-format frames without the magic line.
constexpr std::array<AmrCodec, 2> kAmrCodecs = {{{"amr-nb", 87, 8000}, {"amr-wb", 88, 16000}}};
// PCM handed to one encoding conversion, and coded bytes to one decoding call.
constexpr uint32_t kConversionBytes = 8 << 20;
constexpr uint32_t kDecodeChunkBytes = 64 * 1024;
// Output room beyond the codec's own estimate.
constexpr uint32_t kOutputMargin = 64 * 1024;
// Calls that consume nothing but still give output, at the most.
constexpr int kDrainCalls = 4;

const AmrCodec* FindAmr(const std::string& name) {
    for (const AmrCodec& amr : kAmrCodecs) {
        if (name == amr.name) return &amr;
    }
    return nullptr;
}

// Owns one codec object for a scope, so that Decode closes and releases it on a throw as well as
// on return. Copying is deleted because two owners would release the same pointer twice.
class CodecObject {
public:
    // A throw here leaves the object unbuilt, so the destructor never meets a null pointer. The
    // type is kept because releasing the codec takes it again.
    explicit CodecObject(AudioCodecType type) : type_(type), codec_(OrnAudioCreate(type, ORN_AUDIO_VERSION)) {
        if (codec_ == nullptr) throw ModuleError(Kind::Codec, "the library has no codec of type " + std::to_string(type));
    }
    ~CodecObject() {
        codec_->Close();
        OrnAudioRelease(codec_, type_, ORN_AUDIO_VERSION);
    }
    CodecObject(const CodecObject&) = delete;
    CodecObject& operator=(const CodecObject&) = delete;
    IOrnAudio* operator->() const { return codec_; }

private:
    AudioCodecType type_;
    IOrnAudio* codec_;
};

}  // namespace

BufferCodec::BufferCodec(const std::string& name, uint32_t rate, uint16_t channels) : name_(name) {
    if (channels < 1 || channels > 2) throw ModuleError(Kind::Argument, "channels must be 1 or 2");
    if (rate < 1000 || rate > 192000) throw ModuleError(Kind::Argument, "rate must be within 1000..192000 Hz");
    const tool::PcmShape given{channels, rate, 16};
    // AMR names get a fixed mono shape from the table, whatever was asked for, and the comparison
    // below refuses a mismatch. For amr-wb at 8000 Hz, shape_ is mono 16000 Hz, so the constructor
    // throws instead of resampling.
    if (const AmrCodec* amr = FindAmr(name)) {
        spec_ = tool::CodecSpec{amr->name, AUDIO_CODEC_AMR, amr->tag, 0, amr->name};
        shape_ = tool::PcmShape{1, amr->rate, 16};
    } else if (const tool::CodecSpec* spec = tool::FindCodec(name == "pcm16" ? "pcm" : name)) {
        spec_ = *spec;
        shape_ = tool::CodecInputShape(spec_, given);
    } else {
        throw ModuleError(Kind::Argument, "unknown codec '" + name + "' (codecs: " + Names() + ")");
    }
    if (shape_ != given) {
        throw ModuleError(Kind::Argument, name + " takes " + shape_.Describe() + ", not " + given.Describe());
    }
}

std::string BufferCodec::Names() {
    std::string names = tool::CodecNames();
    for (const AmrCodec& amr : kAmrCodecs) names += std::string(", ") + amr.name;
    return names;
}

tool::FormatRecord BufferCodec::CodedFormat(uint32_t bitRate) const {
    if (spec_.type == AUDIO_CODEC_AMR) return tool::FormatRecord(spec_.tag, 1, shape_.rate, 0, 0, 0);
    return tool::CodedFormat(spec_, shape_, bitRate);
}

// Runs before any coding, and in WriteWav before the output file is opened. A rate of 0 passes for
// each codec but AMR; 64000 passes for aac alone, and 7999 fails even there.
void BufferCodec::CheckEncoding(uint32_t bitRate) const {
    if (spec_.type == AUDIO_CODEC_AMR) throw ModuleError(Kind::Argument, "the library decodes AMR but does not encode it");
    if (bitRate != 0 && spec_.type != AUDIO_CODEC_AAC) throw ModuleError(Kind::Argument, "bitrate applies to aac only");
    if (bitRate != 0 && (bitRate < 8000 || bitRate > 320000)) {
        throw ModuleError(Kind::Argument, "bitrate must be within 8000..320000 bit/s");
    }
}

void BufferCodec::Code(const uint8_t* pcm, size_t length, const tool::FormatRecord& coded,
                       const tool::ByteSink& sink) const {
    tool::CodecStream stream(spec_.type, tool::FormatRecord::Pcm(shape_), coded, kConversionBytes,
                             tool::PcmBlockBytes(spec_, coded, shape_));
    stream.Push(pcm, length, sink);
    stream.Finish(sink);
}

std::vector<uint8_t> BufferCodec::Encode(const uint8_t* pcm, size_t length, uint32_t bitRate) const {
    CheckEncoding(bitRate);
    std::vector<uint8_t> out;
    try {
        Code(pcm, length, CodedFormat(bitRate), [&out](const uint8_t* b, size_t n) { out.insert(out.end(), b, b + n); });
    } catch (const tool::ToolError& e) {
        throw ModuleError(Kind::Codec, name_ + ": " + e.what());
    }
    return out;
}

void BufferCodec::WriteWav(const std::string& path, const uint8_t* pcm, size_t length, uint32_t bitRate,
                           const tool::WavMetadata& metadata) const {
    CheckEncoding(bitRate);
    const tool::FormatRecord coded = CodedFormat(bitRate);
    try {
        tool::OutputFile out(path);
        tool::WavWriter wav(out, coded, true, metadata);
        Code(pcm, length, coded, [&wav](const uint8_t* b, size_t n) { wav.Write(b, n); });
        wav.Finish();
        // Reached only when coding and the WAV writer's Finish went through; a throw on the way
        // skips the rename to the final name.
        out.Commit();
    } catch (const tool::ToolError& e) {
        throw ModuleError(e, path);
    }
}

std::vector<uint8_t> BufferCodec::Decode(const uint8_t* data, size_t length) const {
    tool::FormatRecord coded = CodedFormat(0);
    tool::FormatRecord pcm = tool::FormatRecord::Pcm(shape_);
    CodecObject codec(spec_.type);
    if (codec->Open(coded.get(), pcm.get()) != 1) throw ModuleError(Kind::Codec, name_ + ": the codec does not open");
    uint32_t room = 0;
    if (codec->GetDstSize(kDecodeChunkBytes, &room) != 1) room = kDecodeChunkBytes * 16;
    std::vector<uint8_t> buffer(size_t{room} + kOutputMargin);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk;
    size_t done = 0;
    // Calls with input while they consume it, then a few without, for what the codec holds back.
    for (int drains = 0; drains < kDrainCalls;) {
        // The copy gives the header a writable source pointer without exposing the caller's const
        // data. With 100000 bytes, all taken, the chunks are 65536, 34464 and then empty ones for
        // draining.
        chunk.assign(data + done, data + done + std::min<size_t>(kDecodeChunkBytes, length - done));
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = chunk.data();
        h.cbSrcLength = static_cast<uint32_t>(chunk.size());
        h.pbDst = buffer.data();
        h.cbDstLength = static_cast<uint32_t>(buffer.size());
        // A failure with input left is an error; once all input is consumed it just ends the
        // draining, and the output gathered so far is kept.
        if (codec->Decode(&h) != 0) {
            if (done < length) {
                throw ModuleError(Kind::Codec, name_ + ": the codec failed on its input at byte " + std::to_string(done));
            }
            break;
        }
        // Capping the reported counts keeps the insert inside buffer and done at or below length,
        // so length - done cannot wrap.
        const uint32_t used = std::min(h.cbSrcLengthUsed, h.cbSrcLength);
        const uint32_t made = std::min(h.cbDstLengthUsed, h.cbDstLength);
        out.insert(out.end(), buffer.begin(), buffer.begin() + made);
        done += used;
        // No input taken and no output made means no progress, so the loop ends, which also drops
        // a part block the codec will not take. drains is never reset: the limit of 4 covers the
        // whole call.
        if (used == 0) {
            if (made == 0) break;
            ++drains;
        }
    }
    return out;
}

}  // namespace zv::python
