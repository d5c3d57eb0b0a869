#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input_file.h"
#include "module_error.h"
#include "mpeg_stream_facts.h"

namespace zv::python {

namespace {

using Kind = ModuleError::Kind;
using Lock = std::lock_guard<std::mutex>;

// PCM or stored bytes asked for in one library call.
constexpr uint32_t kChunkBytes = 1 << 20;
// Output shapes the readers are asked for.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;
constexpr uint16_t kMaxChannels = 8;

void CheckShape(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) {
    if (rate != 0 && (rate < kMinRate || rate > kMaxRate)) {
        throw ModuleError(Kind::Argument, path, "rate " + std::to_string(rate) + " Hz is outside 1000..384000");
    }
    if (channels > kMaxChannels) {
        throw ModuleError(Kind::Argument, path, "channels must be 1 to 8, not " + std::to_string(channels));
    }
    if (bits != 8 && bits != 16) throw ModuleError(Kind::Argument, path, "bits must be 8 or 16, not " + std::to_string(bits));
}

// Reads with `call` in chunks until `maxBytes` or the end.
template <typename Call>
std::vector<uint8_t> ReadChunks(uint64_t maxBytes, Call call) {
    std::vector<uint8_t> out;
    while (out.size() < maxBytes) {
        const auto request = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, maxBytes - out.size()));
        const size_t at = out.size();
        out.resize(at + request);
        uint32_t bytes = call(out.data() + at, request);
        bytes = std::min(bytes, request);
        out.resize(at + bytes);
        if (bytes == 0) break;
    }
    return out;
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
    // An MPEG audio file tells its own shape by its frame headers before it
    // is opened, so that it is opened (and its frames indexed) once.
    const std::optional<tool::MpegStreamFacts> mpeg = given ? std::nullopt : tool::MpegStreamFacts::OfMpegFile(path);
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
        throw ModuleError(Kind::Format, path_, "not a recording that any reader accepts (WAV or MPEG audio)");
    }
    throw ModuleError(Kind::Open, path_, std::string("cannot open: ") + std::strerror(errno));
}

void Reader::Close() {
    const Lock lock(mutex_);
    if (reader_ != nullptr) KtAudioClose(reader_);
    reader_ = nullptr;
}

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
    if (timeMs < 0 || timeMs > INT32_MAX || KtAudioSeekToTime(reader, static_cast<int32_t>(timeMs)) != 1) {
        throw ModuleError(Kind::Argument, path_,
                          "cannot seek to " + std::to_string(timeMs) + " ms (the recording lasts " +
                              std::to_string(KtAudioGetDuration(reader)) + " ms)");
    }
}

std::vector<uint8_t> Reader::Read(uint64_t maxBytes) {
    const Lock lock(mutex_);
    void* reader = Handle();
    const uint32_t frame = shape_.BlockAlign();
    return ReadChunks(maxBytes / frame * frame, [reader, frame](uint8_t* buffer, uint32_t size) {
        uint32_t bytes = 0;
        if (KtAudioReadData(reader, buffer, size / frame * frame, &bytes) != 1) return 0u;
        return bytes;
    });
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

std::vector<uint8_t> Reader::RawData(uint64_t maxBytes) {
    const Lock lock(mutex_);
    void* reader = Handle();
    if (!sourceFormat_) throw ModuleError(Kind::Format, path_, "MPEG audio files have no stored WAV data");
    return ReadChunks(maxBytes, [reader](uint8_t* buffer, uint32_t size) {
        uint32_t bytes = 0, timeMs = 0;
        if (KtAudioGetRawData(reader, buffer, size, &bytes, &timeMs) != 1) return 0u;
        return bytes;
    });
}

}  // namespace zv::python
