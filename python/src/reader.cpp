#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "input_file.h"
#include "module_error.h"
#include "mpeg_stream_facts.h"
#include "refusal_cause.h"

namespace zv::python {

namespace {

using Kind = ModuleError::Kind;
using Lock = std::lock_guard<std::mutex>;

// The most bytes asked of the library in one call, and of stored audio
// before the buffer grows (the reader gives it in whole blocks).
constexpr uint32_t kLargestRequest = 1u << 30;
constexpr uint32_t kRawRequest = 1 << 20;
// 16-bit or 8-bit PCM converted to floating point in one step: small enough to stay in the cache.
constexpr uint32_t kScratchBytes = 64 * 1024;
// Beyond the frames the duration tells: its rounding to the millisecond.
constexpr int64_t kSlackMs = 2;
// Where the duration is unknown (MPEG audio without a frame count), the
// first buffer holds this much; it grows as the audio comes. And the most
// any duration reserves at first, as a damaged header may tell of days.
constexpr uint64_t kUnknownSeconds = 60;
constexpr uint64_t kMostReserved = 256 << 20;
// Output shapes the readers are asked for.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;
constexpr uint16_t kMaxChannels = 8;

// A rate or channel count of 0 passes, as it stands for the recording's own; bits have no such
// default.
void CheckShape(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) {
    if (rate != 0 && (rate < kMinRate || rate > kMaxRate)) {
        throw ModuleError(Kind::Argument, path, "rate " + std::to_string(rate) + " Hz is outside 1000..384000");
    }
    if (channels > kMaxChannels) {
        throw ModuleError(Kind::Argument, path, "channels must be 1 to 8, not " + std::to_string(channels));
    }
    if (bits != 8 && bits != 16) throw ModuleError(Kind::Argument, path, "bits must be 8 or 16, not " + std::to_string(bits));
}

uint32_t ReadPcm(void* reader, uint8_t* buffer, uint32_t size) {
    uint32_t bytes = 0;
    if (KtAudioReadData(reader, buffer, size, &bytes) != 1) return 0;
    return std::min(bytes, size);
}

// 16-bit or 8-bit samples as floating point scaled to [-1, 1).
template <typename Float>
void ToFloat(const uint8_t* pcm, size_t bytes, uint16_t bits, uint8_t* to) {
    auto* out = reinterpret_cast<Float*>(to);
    if (bits == 8) {
        for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<Float>(int{pcm[i]} - 128) * Float(1.0 / 128);
        return;
    }
    for (size_t i = 0; i < bytes / 2; ++i) {
        int16_t sample;
        std::memcpy(&sample, pcm + 2 * i, 2);
        out[i] = static_cast<Float>(sample) * Float(1.0 / 32768);
    }
}

size_t SampleWidth(Reader::Samples samples, uint16_t bits) {
    switch (samples) {
        case Reader::Samples::Float32: return sizeof(float);
        case Reader::Samples::Float64: return sizeof(double);
        case Reader::Samples::Native: break;
    }
    return bits / 8u;
}

}  // namespace

Reader::Reader(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) : path_(path) {
    CheckShape(path, rate, channels, bits);
    const bool given = rate != 0 && channels != 0;
    // The shape asked, the recording's own where a value is 0.
    const auto chosen = [&](tool::PcmShape own) {
        own.rate = std::clamp(own.rate, kMinRate, kMaxRate);
        own.channels = std::clamp<uint16_t>(own.channels, 1, kMaxChannels);
        return tool::PcmShape{channels != 0 ? channels : own.channels, rate != 0 ? rate : own.rate, bits};
    };
    // What is no file to read (a directory, a FIFO, which would block) is
    // refused first. An MPEG audio file tells its own shape by its frame
    // headers before it is opened, so that it is opened (and its frames
    // indexed) once.
    std::optional<tool::MpegStreamFacts> mpeg;
    try {
        tool::InputFile file(path_);
        if (!given) mpeg = tool::MpegStreamFacts::OfMpegFile(file);
    } catch (const tool::ToolError& e) {
        throw ModuleError(e);
    }
    const tool::PcmShape first = given  ? tool::PcmShape{channels, rate, bits}
                                 : mpeg ? chosen(tool::PcmShape{mpeg->channels, mpeg->rate, 16})
                                        : tool::kFallbackShape;
    reader_ = Open(first);
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    if (KtAudioGetRawDataFormat(reader_, &format, &size) == 1 && format != nullptr && size >= 16) {
        sourceFormat_.emplace(format, size);
    }
    tool::PcmShape own = tool::kFallbackShape;
    if (sourceFormat_) {
        const WAVEFORMATEX& f = sourceFormat_->fields();
        own = tool::PcmShape{std::min<uint16_t>(f.nChannels, kMaxChannels), f.nSamplesPerSec, 16};
    } else if (const std::optional<tool::MpegStreamFacts> facts = mpeg ? mpeg : MpegFacts()) {
        own = tool::PcmShape{facts->channels, facts->rate, 16};  // what the frame headers tell
    }
    shape_ = chosen(own);
    if (shape_ != first) {
        KtAudioClose(reader_);
        reader_ = nullptr;
        reader_ = Open(shape_);
    }
}

Reader::~Reader() { Close(); }

std::optional<tool::MpegStreamFacts> Reader::MpegFacts() const {
    try {
        // Reads through a file object of its own, so the position of reader_ is not touched.
        tool::InputFile file(path_);
        return tool::MpegStreamFacts::Read(file);
    } catch (const std::exception&) {
        return std::nullopt;  // the reader opened it; the headers just do not tell
    }
}

void* Reader::Open(const tool::PcmShape& shape) const {
    void* reader = nullptr;
    if (KtAudioOpenA(path_.c_str(), shape.channels, shape.rate, shape.bits, &reader) == 1 && reader != nullptr) {
        return reader;
    }
    if (std::FILE* file = std::fopen(path_.c_str(), "rb")) {
        std::fclose(file);
        tool::InputFile input(path_);
        throw ModuleError(Kind::Format, path_, tool::RefusalCause(input, "WAV or MPEG audio").cause);
    }
    throw ModuleError(Kind::Open, path_, std::string("cannot open: ") + std::strerror(errno));
}

// May be called repeatedly, and the destructor calls it too. The lock makes it wait for a read in
// progress in another thread.
void Reader::Close() {
    const Lock lock(mutex_);
    if (reader_ != nullptr) KtAudioClose(reader_);
    reader_ = nullptr;
}

// The caller must already hold mutex_; locking here would block, as the mutex is not recursive.
void* Reader::Handle() const {
    if (reader_ == nullptr) throw ModuleError(Kind::Argument, path_, "the recording is closed");
    return reader_;
}

int32_t Reader::DurationMs() {
    const Lock lock(mutex_);
    return KtAudioGetDuration(Handle());
}

uint32_t Reader::TimeMs() {
    const Lock lock(mutex_);
    return KtAudioGetTime(Handle());
}

void Reader::Seek(int64_t timeMs) {
    const Lock lock(mutex_);
    void* reader = Handle();
    // The range is checked before the cast, so a large time cannot wrap into a valid one. The
    // message asks the library for the duration directly, because DurationMs would lock the mutex
    // again.
    if (timeMs < 0 || timeMs > INT32_MAX || KtAudioSeekToTime(reader, static_cast<int32_t>(timeMs)) != 1) {
        throw ModuleError(Kind::Argument, path_,
                          "cannot seek to " + std::to_string(timeMs) + " ms (the recording lasts " +
                              std::to_string(KtAudioGetDuration(reader)) + " ms)");
    }
}

uint64_t Reader::FramesLeft(void* reader, uint64_t fallback) const {
    const int64_t duration = KtAudioGetDuration(reader);
    if (duration < 0) return fallback;
    const int64_t left = std::max<int64_t>(0, duration - int64_t{KtAudioGetTime(reader)}) + kSlackMs;
    return static_cast<uint64_t>(left) * shape_.rate / 1000 + 1;
}

// The PCM goes straight into the array's memory, sized from the duration
// and trimmed once; floats are converted from a small buffer on the way.
ReadBuffer Reader::Read(uint64_t maxFrames, Samples samples) {
    const Lock lock(mutex_);
    void* reader = Handle();
    const uint32_t frame = shape_.BlockAlign();
    const size_t width = SampleWidth(samples, shape_.bits) * shape_.channels;
    const uint64_t expected = std::min({maxFrames, FramesLeft(reader, kUnknownSeconds * shape_.rate), kMostReserved / width});
    ReadBuffer out(expected * width);
    std::unique_ptr<uint8_t[]> scratch(samples == Samples::Native ? nullptr : new uint8_t[kScratchBytes]);
    for (uint64_t done = 0; done < maxFrames;) {
        if (out.room() < width) out.Reserve(width);
        const uint64_t room = std::min<uint64_t>(out.room() / width, maxFrames - done);
        uint32_t got = 0;
        if (samples == Samples::Native) {
            got = ReadPcm(reader, out.end(), static_cast<uint32_t>(std::min<uint64_t>(room, kLargestRequest / frame) * frame)) / frame;
        } else {
            got = ReadPcm(reader, scratch.get(), static_cast<uint32_t>(std::min<uint64_t>(room, kScratchBytes / frame) * frame)) / frame;
            if (samples == Samples::Float32) {
                ToFloat<float>(scratch.get(), size_t{got} * frame, shape_.bits, out.end());
            } else {
                ToFloat<double>(scratch.get(), size_t{got} * frame, shape_.bits, out.end());
            }
        }
        if (got == 0) break;
        out.Grow(got * width);
        done += got;
    }
    return out;
}

std::optional<SYSTEMTIME> Reader::StartTime() {
    const Lock lock(mutex_);
    SYSTEMTIME time{};
    if (KtAudioGetFileStartTime(Handle(), &time) != 1) return std::nullopt;
    return time;
}

std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> Reader::Kttz() {
    const Lock lock(mutex_);
    std::array<uint8_t, KTTZ_RECORD_SIZE> record{};
    if (KtAudioGetKTTZInfo(Handle(), record.data()) != 1) return std::nullopt;
    return record;
}

ReadBuffer Reader::RawData(uint64_t maxBytes) {
    const Lock lock(mutex_);
    void* reader = Handle();
    if (!sourceFormat_) throw ModuleError(Kind::Format, path_, "MPEG audio files have no stored WAV data");
    ReadBuffer out(std::min<uint64_t>(maxBytes, kRawRequest));
    while (out.size() < maxBytes) {
        const auto request = static_cast<uint32_t>(std::min<uint64_t>(kRawRequest, maxBytes - out.size()));
        out.Reserve(request);
        uint32_t bytes = 0, timeMs = 0;
        if (KtAudioGetRawData(reader, out.end(), request, &bytes, &timeMs) != 1 || bytes == 0) break;
        out.Grow(std::min(bytes, request));
    }
    return out;
}

}  // namespace zv::python
