#include "bare_decoder.h"

#include <algorithm>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Coded bytes read from the file at a time.
constexpr size_t kReadBytes = 64 * 1024;
// PCM room of one Decode call: the longest frame's output many times over.
constexpr size_t kOutputBytes = 1 << 20;

}  // namespace

BareDecoder::BareDecoder(const std::string& path, const BareFile& bare, const PcmShape& output)
    : path_(path),
      file_(path),
      type_(bare.codec()),
      position_(bare.dataOffset()),
      end_(bare.dataOffset() + bare.dataBytes()),
      output_(kOutputBytes),
      readySink_([this](const uint8_t* b, size_t n) { ready_.insert(ready_.end(), b, b + n); }) {
    codec_ = OrnAudioCreate(type_, ORN_AUDIO_VERSION);
    if (codec_ == nullptr) throw ToolError(ErrorKind::kCodecFailed, path, "the library has no codec of type " + std::to_string(type_));
    FormatRecord coded = bare.CodedFormat();
    blockBytes_ = std::max<uint32_t>(coded.fields().nBlockAlign, 1);
    FormatRecord pcm = FormatRecord::Pcm(bare.shape());
    if (codec_->Open(coded.get(), pcm.get()) != 1) {
        OrnAudioRelease(codec_, type_, ORN_AUDIO_VERSION);
        throw ToolError(ErrorKind::kCodecFailed, path, "the " + bare.Name() + " codec does not open for " + bare.shape().Describe());
    }
    if (output != bare.shape()) converter_ = std::make_unique<ShapeConverter>(bare.shape(), output);
}

BareDecoder::~BareDecoder() {
    codec_->Close();
    OrnAudioRelease(codec_, type_, ORN_AUDIO_VERSION);
}

size_t BareDecoder::Read(uint8_t* buffer, size_t size) {
    while (readyAt_ == ready_.size()) {
        ready_.clear();
        readyAt_ = 0;
        if (!Refill()) return 0;
    }
    const size_t n = std::min(size, ready_.size() - readyAt_);
    std::copy(ready_.begin() + static_cast<std::ptrdiff_t>(readyAt_),
              ready_.begin() + static_cast<std::ptrdiff_t>(readyAt_ + n), buffer);
    readyAt_ += n;
    return n;
}

bool BareDecoder::Refill() {
    if (finished_) return false;
    const size_t held = input_.size();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadBytes, end_ - std::min(end_, position_)));
    input_.resize(held + want);
    const size_t got = file_.ReadAt(position_, input_.data() + held, want);
    input_.resize(held + got);
    position_ += got;
    finished_ = got == 0;
    // Decodes the whole frames of the input; a frame cut by the read waits for the next piece.
    // Whole blocks only until the end, whose part block the codec decodes without counting it used.
    const size_t usable = finished_ ? input_.size() : input_.size() / blockBytes_ * blockBytes_;
    size_t at = 0;
    while (at < usable) {
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = input_.data() + at;
        h.cbSrcLength = static_cast<uint32_t>(usable - at);
        h.pbDst = output_.data();
        h.cbDstLength = static_cast<uint32_t>(output_.size());
        if (codec_->Decode(&h) != 0) throw ToolError(ErrorKind::kCodecFailed, path_, "the codec failed on the stream");
        if (h.cbSrcLengthUsed == 0) {
            if (finished_) Decoded(output_.data(), h.cbDstLengthUsed);
            break;
        }
        Decoded(output_.data(), h.cbDstLengthUsed);
        at += h.cbSrcLengthUsed;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(at));
    if (finished_ && converter_) converter_->Finish(readySink_);
    return !ready_.empty() || !finished_;
}

void BareDecoder::Decoded(const uint8_t* pcm, size_t length) {
    if (converter_) {
        converter_->Push(pcm, length, readySink_);
    } else {
        readySink_(pcm, length);
    }
}

}  // namespace zv::tool
