/*
 * Opens a recording through the first source that accepts it and serves PCM from there.
 * Construction ends with either a reader of the library or a decoder for a bare coded file, and
 * the other methods branch on which one is present. Read, ReadAll and Seek share one reading
 * position, so the order of their calls matters. The output shape is fixed at opening, so another
 * shape takes a new object that starts from the beginning.
 */
#include "recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <utility>
#include <vector>

#include "bare_decoder.h"
#include "input_file.h"
#include "refusal_cause.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// PCM bytes asked for in one read.
constexpr size_t kReadBytes = 256 * 1024;
// Bytes asked for in one raw read while counting the stored audio.
constexpr uint32_t kRawReadBytes = 1 << 20;

}  // namespace

Recording::Recording(const std::string& path, const PcmShape& output, uint32_t g726BitRate, const std::string& name)
    : path_(path), name_(name.empty() ? path : name), shape_(output), g726BitRate_(g726BitRate) {
    InputFile file(path, name_);
    bare_ = BareFile::Recognise(file, name_);
    if (!bare_ && OpenReader(file)) return;
    // G.726 code words carry no header to recognise, so they are tried last, once the library has
    // declined the file too.
    if (!bare_) bare_ = BareFile::G726(file, name_, g726BitRate);
    if (!bare_) {
        const Refusal refusal = RefusalCause(file, "WAV, MPEG audio, bare ADTS or AMR");
        throw ToolError(refusal.kind, name_, refusal.cause);
    }
    decoder_ = std::make_unique<BareDecoder>(path, *bare_, output);
}

std::unique_ptr<Recording> Recording::Open(const std::string& path,
                                           const std::function<PcmShape(const PcmShape& source)>& shapeFor,
                                           uint32_t g726BitRate, const std::string& name) {
    if (const std::optional<MpegStreamFacts> mpeg = MpegStreamFacts::OfMpegFile(path)) {
        InputFile file(path);
        // The constructor prefers a bare file to the library's reader, so frame facts count only
        // when no bare format is recognised.
        if (!BareFile::Recognise(file, path)) {
            return std::make_unique<Recording>(path, shapeFor(PcmShape{mpeg->channels, mpeg->rate, 16}), g726BitRate,
                                               name);
        }
    }
    std::unique_ptr<Recording> recording = Open(path, g726BitRate, name);
    const PcmShape shape = shapeFor(recording->SourceShape());
    return Reshaped(std::move(recording), shape);
}

// False when neither reader of the library accepts the file.
bool Recording::OpenReader(InputFile& file) {
    // The library takes the UTF-8 path to UTF-16 and opens it with KtAudioOpenW.
    if (KtAudioOpenA(path_.c_str(), shape_.channels, shape_.rate, shape_.bits, &reader_) != 1) {
        reader_ = nullptr;
        return false;
    }
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    // Without a format record of at least 16 bytes the file is taken as MPEG audio. mpeg_ may
    // still stay empty, and SourceShape then gives the fallback.
    if (KtAudioGetRawDataFormat(reader_, &format, &size) == 1 && format != nullptr && size >= 16) {
        sourceFormat_.emplace(format, size);
        layout_ = RiffLayout::Read(file);
    } else {
        mpeg_ = MpegStreamFacts::Read(file);
    }
    return true;
}

Recording::~Recording() {
    if (reader_ != nullptr) KtAudioClose(reader_);
}

PcmShape Recording::SourceShape() const {
    if (bare_) return bare_->shape();
    if (mpeg_) return PcmShape{mpeg_->channels, mpeg_->rate, 16};
    if (!sourceFormat_) return kFallbackShape;
    const WAVEFORMATEX& f = sourceFormat_->fields();
    return PcmShape{f.nChannels, f.nSamplesPerSec, 16};
}

std::unique_ptr<Recording> Recording::Reshaped(std::unique_ptr<Recording> recording, const PcmShape& shape) {
    if (recording->shape_ == shape) return recording;
    const std::string path = recording->path_, name = recording->name_;
    const uint32_t g726BitRate = recording->g726BitRate_;
    // Closes the first opening before the second begins; path, name and bit rate are copied above
    // because this frees them.
    recording.reset();
    return std::make_unique<Recording>(path, shape, g726BitRate, name);
}

void Recording::ReadAll(uint64_t limit, const ByteSink& sink, const std::function<void(uint64_t)>& progress) {
    std::vector<uint8_t> buffer(kReadBytes);
    // Rounds down to whole blocks: a limit of 1001 with 4-byte blocks delivers at most 1000.
    const uint64_t whole = limit / shape_.BlockAlign() * shape_.BlockAlign();
    for (uint64_t done = 0; done < whole;) {
        const size_t n = Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), whole - done)));
        if (n == 0) break;
        sink(buffer.data(), n);
        done += n;
        progress(done);
    }
}

std::optional<std::string> Recording::Truncation() const {
    if (!layout_ || !layout_->Truncated()) return std::nullopt;
    return "the data chunk declares " + std::to_string(layout_->data->size) + " bytes, the file holds " +
           std::to_string(layout_->heldBytes);
}

int32_t Recording::DurationMs() const { return bare_ ? bare_->DurationMs() : KtAudioGetDuration(reader_); }

std::optional<SYSTEMTIME> Recording::StartTime() const {
    SYSTEMTIME time{};
    // Bare files have no reader, so they tell no start time.
    if (reader_ == nullptr || KtAudioGetFileStartTime(reader_, &time) != 1) return std::nullopt;
    return time;
}

std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> Recording::Kttz() const {
    std::array<uint8_t, KTTZ_RECORD_SIZE> record{};
    if (reader_ == nullptr || KtAudioGetKTTZInfo(reader_, record.data()) != 1) return std::nullopt;
    return record;
}

size_t Recording::Read(uint8_t* buffer, size_t size) {
    if (decoder_) return decoder_->Read(buffer, size);
    uint32_t bytes = 0;
    // The library counts in 32 bits; a larger request is cut and the caller reads again for the
    // rest.
    const auto request = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // A failed read gives 0 just as the end does, so ReadAll stops quietly on either.
    if (KtAudioReadData(reader_, buffer, request, &bytes) != 1) return 0;
    return bytes;
}

void Recording::Seek(int32_t timeMs) {
    // Skipping runs forward from the current position, so it lands on the time only when nothing
    // has been read yet. At 8000 Hz 16-bit mono, 1500 ms is 12000 blocks, or 24000 bytes.
    if (decoder_ && timeMs <= DurationMs()) {
        // Decoded up to the time and dropped.
        const uint64_t skip = uint64_t(timeMs) * shape_.rate / 1000 * shape_.BlockAlign();
        ReadAll(skip, [](const uint8_t*, size_t) {}, [](uint64_t) {});
        return;
    }
    // A decoder gets here only with a time past the duration; testing it first keeps the null
    // reader_ from the library.
    if (decoder_ || KtAudioSeekToTime(reader_, timeMs) != 1) {
        throw ToolError(ErrorKind::kOutOfRange, name_, "cannot seek to " + std::to_string(timeMs) + " ms (the recording lasts " +
                        std::to_string(DurationMs()) + " ms)");
    }
}

std::optional<uint64_t> Recording::CountStoredBytes() {
    if (bare_) return bare_->dataBytes();
    // MPEG audio has no format record, so its stored bytes are not counted.
    if (!sourceFormat_) return std::nullopt;
    std::vector<uint8_t> buffer(kRawReadBytes);
    uint64_t total = 0;
    for (;;) {
        uint32_t bytes = 0, timeMs = 0;
        // A failure ends the count like the end of the data, leaving the total reached so far.
        if (KtAudioGetRawData(reader_, buffer.data(), kRawReadBytes, &bytes, &timeMs) != 1 || bytes == 0) break;
        total += bytes;
    }
    return total;
}

}  // namespace zv::tool
