#include "codec_stream.h"

#include <algorithm>
#include <cstring>

#include "encoder_library.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// Output room beyond the codec's own estimate, for what it held back.
constexpr uint32_t kOutputMargin = 64 * 1024;
constexpr uint32_t kSampleBytes = 2;

ACMSTREAMHEADER Header(uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src;
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

// The record of one channel of a G.711 record.
FormatRecord OneChannel(const FormatRecord& record) {
    const WAVEFORMATEX& f = record.fields();
    const uint16_t align = static_cast<uint16_t>(f.nBlockAlign / f.nChannels);
    return FormatRecord(f.wFormatTag, 1, f.nSamplesPerSec, f.nSamplesPerSec * align, align, f.wBitsPerSample);
}

}  // namespace

CodecStream::CodecStream(AudioCodecType type, FormatRecord pcm, FormatRecord coded, uint32_t conversionBytes,
                         uint32_t blockBytes)
    : type_(type),
      blockBytes_(std::max<uint32_t>(blockBytes, 1)),
      silence_(pcm.fields().wBitsPerSample == 8 ? 128 : 0),
      pending_(std::max(conversionBytes / blockBytes_, 1u) * blockBytes_) {
    const uint16_t channels = coded.fields().nChannels;
    const bool byChannel = type == AUDIO_CODEC_G711 && channels > 1;
    try {
        if (byChannel) {
            for (uint16_t c = 0; c < channels; ++c) OpenCodec(OneChannel(pcm), OneChannel(coded));
        } else {
            OpenCodec(pcm, coded);
        }
    } catch (...) {
        Release();
        throw;
    }
    const auto conversion = static_cast<uint32_t>(pending_.capacity());
    uint32_t room = 0;
    if (codecs_.front()->GetDstSize(conversion, &room) != 1) room = conversion * 8;
    out_.resize(size_t{room} + kOutputMargin);
    if (byChannel) {
        channel_pcm_.resize(conversion / channels);
        channel_out_.resize(out_.size());
    }
}

CodecStream::~CodecStream() { Release(); }

void CodecStream::OpenCodec(const FormatRecord& pcm, const FormatRecord& coded) {
    IOrnAudio* codec = OrnAudioCreate(type_, ORN_AUDIO_VERSION);
    if (codec == nullptr) {
        throw ToolError(ErrorKind::kCodecFailed, "", "the library has no codec of type " + std::to_string(type_));
    }
    FormatRecord source = pcm, target = coded;
    if (codec->Open(source.get(), target.get()) != 1) {
        OrnAudioRelease(codec, type_, ORN_AUDIO_VERSION);
        const std::string missing = MissingEncoderLibrary(type_);
        if (!missing.empty()) throw ToolError(ErrorKind::kUnsupported, "", missing);
        throw ToolError(ErrorKind::kCodecFailed, "", "the codec does not take these formats");
    }
    codecs_.push_back(codec);
}

void CodecStream::Release() {
    for (IOrnAudio* codec : codecs_) {
        codec->Close();
        OrnAudioRelease(codec, type_, ORN_AUDIO_VERSION);
    }
    codecs_.clear();
}

void CodecStream::Push(const uint8_t* pcm, size_t length, const ByteSink& sink) {
    pending_.Push(pcm, length, [this, &sink] { Convert(sink); });
}

void CodecStream::Finish(const ByteSink& sink) {
    pending_.PadTo(blockBytes_, silence_);
    while (pending_.size() > 0) Convert(sink);
}

// One conversion of the pending PCM; what it leaves stays pending.
void CodecStream::Convert(const ByteSink& sink) {
    if (codecs_.size() > 1) return ConvertByChannel(sink);
    ACMSTREAMHEADER h = Header(pending_.data(), static_cast<uint32_t>(pending_.size()), out_.data(),
                               static_cast<uint32_t>(out_.size()));
    if (codecs_.front()->Encode(&h) != 0 || (h.cbSrcLengthUsed == 0 && h.cbDstLengthUsed == 0)) {
        throw ToolError(ErrorKind::kCodecFailed, "", "the codec failed on its input");
    }
    sink(out_.data(), h.cbDstLengthUsed);
    pending_.Consume(h.cbSrcLengthUsed);
}

// Every whole sample frame pending, each channel through its own codec; a
// G.711 codec turns every sample into one code byte and holds nothing back.
void CodecStream::ConvertByChannel(const ByteSink& sink) {
    const size_t channels = codecs_.size();
    const size_t frames = pending_.size() / (kSampleBytes * channels);
    const uint8_t* pcm = pending_.data();
    for (size_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < frames; ++i) {
            std::memcpy(&channel_pcm_[i * kSampleBytes], pcm + (i * channels + c) * kSampleBytes, kSampleBytes);
        }
        ACMSTREAMHEADER h = Header(channel_pcm_.data(), static_cast<uint32_t>(frames * kSampleBytes),
                                   channel_out_.data(), static_cast<uint32_t>(channel_out_.size()));
        if (codecs_[c]->Encode(&h) != 0 || h.cbSrcLengthUsed != frames * kSampleBytes || h.cbDstLengthUsed != frames) {
            throw ToolError(ErrorKind::kCodecFailed, "", "the codec failed on its input");
        }
        for (size_t i = 0; i < frames; ++i) out_[i * channels + c] = channel_out_[i];
    }
    sink(out_.data(), frames * channels);
    pending_.Consume(frames * kSampleBytes * channels);
}

}  // namespace zv::tool
