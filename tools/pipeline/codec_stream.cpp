#include "codec_stream.h"

#include <algorithm>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Output room beyond the codec's own estimate, for what it held back.
constexpr uint32_t kOutputMargin = 64 * 1024;

ACMSTREAMHEADER Header(uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = src;
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

}  // namespace

CodecStream::CodecStream(AudioCodecType type, FormatRecord pcm, FormatRecord coded, uint32_t conversionBytes,
                         uint32_t blockBytes)
    : type_(type),
      blockBytes_(std::max<uint32_t>(blockBytes, 1)),
      silence_(pcm.fields().wBitsPerSample == 8 ? 128 : 0),
      pending_(std::max(conversionBytes / blockBytes_, 1u) * blockBytes_) {
    codec_ = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    if (codec_ == nullptr) throw ToolError(ErrorKind::kCodecFailed, "", "the library has no codec of type " + std::to_string(type));
    if (codec_->Open(pcm.get(), coded.get()) != 1) {
        OrnAudioRelease(codec_, type_, ORN_AUDIO_VERSION);
        throw ToolError(ErrorKind::kCodecFailed, "", "the codec does not take these formats");
    }
    const auto conversion = static_cast<uint32_t>(pending_.capacity());
    uint32_t room = 0;
    if (codec_->GetDstSize(conversion, &room) != 1) room = conversion * 8;
    out_.resize(size_t{room} + kOutputMargin);
}

CodecStream::~CodecStream() {
    codec_->Close();
    OrnAudioRelease(codec_, type_, ORN_AUDIO_VERSION);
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
    ACMSTREAMHEADER h = Header(pending_.data(), static_cast<uint32_t>(pending_.size()), out_.data(),
                               static_cast<uint32_t>(out_.size()));
    if (codec_->Encode(&h) != 0 || (h.cbSrcLengthUsed == 0 && h.cbDstLengthUsed == 0)) {
        throw ToolError(ErrorKind::kCodecFailed, "", "the codec failed on its input");
    }
    sink(out_.data(), h.cbDstLengthUsed);
    pending_.Consume(h.cbSrcLengthUsed);
}

}  // namespace zv::tool
