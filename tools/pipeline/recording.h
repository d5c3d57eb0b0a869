// A recording opened through the library's readers (WAV first, then MPEG
// audio), or a bare coded file decoded through its codec object,
// delivering PCM of a chosen shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "bare_file.h"
#include "byte_sink.h"
#include "format_record.h"
#include "mpeg_stream_facts.h"
#include "pcm_shape.h"
#include "riff_layout.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

class BareDecoder;

class Recording {
public:
    // Throws ToolError naming the file when no reader accepts it.
    // `g726BitRate` tells the bit rate of bare G.726 code words (*.g726);
    // `name` is what messages call the file (the path when empty), for a
    // file that stands for another (standard input copied).
    Recording(const std::string& path, const PcmShape& output, uint32_t g726BitRate = 0, const std::string& name = "");
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The same recording at another output shape; `recording` itself when it already has it.
    static std::unique_ptr<Recording> Reshaped(std::unique_ptr<Recording> recording, const PcmShape& shape);
    // Opens the recording at the fallback shape, to learn what it holds.
    static std::unique_ptr<Recording> Open(const std::string& path, uint32_t g726BitRate = 0,
                                           const std::string& name = "") {
        return std::make_unique<Recording>(path, kFallbackShape, g726BitRate, name);
    }
    // Opens the recording at the shape that `shapeFor` chooses from the
    // source's own (SourceShape). An MPEG audio file, whose opening indexes
    // its frames, is opened once: its frame headers tell the source's shape
    // first. Other recordings open cheaply and are opened again when the
    // shape differs from the fallback.
    static std::unique_ptr<Recording> Open(const std::string& path,
                                           const std::function<PcmShape(const PcmShape& source)>& shapeFor,
                                           uint32_t g726BitRate = 0, const std::string& name = "");

    // The name messages give the file.
    const std::string& path() const { return name_; }
    const PcmShape& shape() const { return shape_; }
    // The source's channels and rate at 16 bits, or the fallback shape when
    // neither the reader nor the stream's headers tell them.
    PcmShape SourceShape() const;
    // The "fmt " record of a WAV file; none for other files.
    const std::optional<FormatRecord>& sourceFormat() const { return sourceFormat_; }
    // What an MPEG audio file's frame headers tell.
    const std::optional<MpegStreamFacts>& mpeg() const { return mpeg_; }
    // The kind of a bare coded file.
    const std::optional<BareFile>& bare() const { return bare_; }
    // Where a WAV file keeps its audio, as the file's own chunks tell.
    const std::optional<RiffLayout>& layout() const { return layout_; }
    // "the data chunk declares N bytes, the file holds M" for a WAV file
    // that ends inside its data; none for another.
    std::optional<std::string> Truncation() const;
    // Duration in milliseconds, -1 when unknown.
    int32_t DurationMs() const;
    std::optional<SYSTEMTIME> StartTime() const;
    std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> Kttz() const;
    // Reads up to `size` bytes of PCM; 0 at the end.
    size_t Read(uint8_t* buffer, size_t size);
    // Reads from the position on, at most `limit` bytes, into the sink in
    // bounded pieces; reports the bytes delivered so far to `progress`.
    void ReadAll(uint64_t limit, const ByteSink& sink, const std::function<void(uint64_t)>& progress);
    // Throws ToolError when the time lies outside the recording.
    void Seek(int32_t timeMs);
    // Bytes of stored audio, counted by reading them all undecoded (WAV
    // files; bare files tell it); leaves the reading position at the end.
    std::optional<uint64_t> CountStoredBytes();

private:
    bool OpenReader(InputFile& file);

    std::string path_;
    std::string name_;
    PcmShape shape_;
    uint32_t g726BitRate_;
    void* reader_ = nullptr;
    std::optional<FormatRecord> sourceFormat_;
    std::optional<MpegStreamFacts> mpeg_;
    std::optional<BareFile> bare_;
    std::optional<RiffLayout> layout_;
    std::unique_ptr<BareDecoder> decoder_;
};

}  // namespace zv::tool
