// A recording opened through the library's readers for Python: PCM of a
// chosen shape, position, start time, "KTTZ" record and the stored bytes.
// Every call holds the object's lock, so a reader shared between threads
// is used by one at a time; none needs the interpreter.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "format_record.h"
#include "mpeg_stream_facts.h"
#include "pcm_shape.h"
#include "read_buffer.h"
#include "zidovave/zidovave.h"

namespace zv::python {

class Reader {
public:
    // What Read delivers: the reader's own samples (int16 or uint8), or
    // floating point scaled to [-1, 1) (by 1/32768 for 16 bits, 1/128 for 8).
    enum class Samples { Native, Float32, Float64 };

    // `rate` and `channels` 0 take the recording's own, or the readers'
    // fallback shape where the source does not tell (MPEG audio files).
    // Throws ModuleError: Argument for a shape out of range, Open when the
    // file cannot be opened, Format when no reader takes it.
    Reader(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void Close();
    bool closed() const { return reader_ == nullptr; }
    const std::string& path() const { return path_; }
    const tool::PcmShape& shape() const { return shape_; }
    // The WAV file's format record; none for MPEG audio.
    const std::optional<tool::FormatRecord>& sourceFormat() const { return sourceFormat_; }
    // What an MPEG audio file's frame headers tell of its format; none for WAV files.
    std::optional<tool::MpegStreamFacts> MpegFacts() const;

    // -1 when unknown.
    int32_t DurationMs();
    uint32_t TimeMs();
    void Seek(int64_t timeMs);
    // Up to `maxFrames` frames of PCM from the position; fewer at the end.
    ReadBuffer Read(uint64_t maxFrames, Samples samples);
    std::optional<SYSTEMTIME> StartTime();
    std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> Kttz();
    // Up to `maxBytes` of the stored, undecoded audio from the raw position.
    ReadBuffer RawData(uint64_t maxBytes);

private:
    void* Open(const tool::PcmShape& shape) const;
    // The open reader, under the lock; throws when closed.
    void* Handle() const;
    // Frames from the position to the end as the duration tells them, a
    // little over rather than under; `fallback` when the duration is unknown.
    uint64_t FramesLeft(void* reader, uint64_t fallback) const;

    std::string path_;
    tool::PcmShape shape_;
    void* reader_ = nullptr;
    std::optional<tool::FormatRecord> sourceFormat_;
    std::mutex mutex_;
};

}  // namespace zv::python
