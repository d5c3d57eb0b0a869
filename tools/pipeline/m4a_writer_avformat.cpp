/*
 * Repackages ADTS frames as an M4A file through libavformat. Write gathers bytes until a frame is
 * complete; the first complete frame sets up the track in Start, and WriteFrame hands each frame
 * to the muxer without its header. The muxer's output comes back through WritePacket and Seek,
 * which keep their own write position over the OutputFile so that bytes already written can be
 * patched. Finish comes after the last Write, since it refuses leftover bytes and has the index
 * written.
 */
#include <algorithm>
#include <vector>

#include "av_format_library.h"
#include "m4a_writer.h"

#include "codec/sampling_frequencies.h"
#include "core/adts_header.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr uint32_t kFrameSamples = 1024;
// libavcodec's AAC encoder primes with one frame: the first carries no input.
constexpr int64_t kPrimingFrames = 1;
constexpr int kIoBufferBytes = 64 * 1024;

// AudioSpecificConfig of an ADTS stream (bits, most significant first):
//   5 audioObjectType | 4 samplingFrequencyIndex | 4 channelConfiguration |
//   1 frameLengthFlag 0 | 1 dependsOnCoreCoder 0 | 1 extensionFlag 0
void AudioSpecificConfig(const core::AdtsHeader& h, uint8_t* config) {
    // The sampling index straddles the two bytes, three bits in the first and one in the second:
    // object type 2, index 11 and one channel give 0x15 0x88.
    config[0] = static_cast<uint8_t>((h.objectType << 3) | (h.samplingIndex >> 1));
    config[1] = static_cast<uint8_t>(((h.samplingIndex & 1) << 7) | (h.channelConfiguration << 3));
}

// The muxing by libavformat.
class AvFormatM4aWriter final : public M4aWriter {
public:
    explicit AvFormatM4aWriter(OutputFile& out);
    ~AvFormatM4aWriter() override;
    AvFormatM4aWriter(const AvFormatM4aWriter&) = delete;
    AvFormatM4aWriter& operator=(const AvFormatM4aWriter&) = delete;

    void Write(const uint8_t* bytes, size_t length) override;
    void Finish() override;

private:
    void Start(const uint8_t* header);
    void WriteFrame(const uint8_t* frame, size_t length);
    static int WritePacket(void* opaque, uint8_t* bytes, int length);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    const AvFormatLibrary& av_;
    OutputFile& out_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<uint8_t> pending_;  // part of a frame
    uint64_t position_ = 0;         // where the muxer writes next
    int64_t frames_ = 0;
    bool started_ = false;
};

AvFormatM4aWriter::AvFormatM4aWriter(OutputFile& out) : av_(LoadAvFormatLibrary()), out_(out) {
    // The index at the end tells the sizes, which are written in place.
    if (!out.Seekable()) throw ToolError(ErrorKind::kWriteFailed, out.path(), "an M4A file needs an output that can seek");
    auto* buffer = static_cast<uint8_t*>(av_.av_mallocz(kIoBufferBytes));
    if (buffer != nullptr) {
        // The 1 makes the context write-only, hence no read callback. It keeps `this` for the
        // callbacks, so the object must stay at its address.
        io_ = av_.avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &AvFormatM4aWriter::WritePacket,
                                     &AvFormatM4aWriter::Seek);
    }
    packet_ = av_.av_packet_alloc();
    if (io_ == nullptr || packet_ == nullptr || av_.avformat_alloc_output_context2(&format_, nullptr, "ipod", nullptr) < 0) {
        throw ToolError(ErrorKind::kWriteFailed, out.path(), "libavformat could not start an M4A file");
    }
    io_->seekable = AVIO_SEEKABLE_NORMAL;
    format_->pb = io_;
    // Marks the I/O context as the caller's, so libavformat does not close it; the destructor
    // frees it.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
}

AvFormatM4aWriter::~AvFormatM4aWriter() {
    av_.av_packet_free(&packet_);
    if (format_ != nullptr) av_.avformat_free_context(format_);
    if (io_ != nullptr) {
        av_.av_free(io_->buffer);  // the muxer may have replaced it
        av_.avio_context_free(&io_);
    }
}

// Frames may be split anywhere across calls: with 150 bytes of a 200-byte frame pending, the loop
// stops and the bytes wait for the next call. Bytes without a sync stay pending too, and make
// Finish throw if still there.
void AvFormatM4aWriter::Write(const uint8_t* bytes, size_t length) {
    pending_.insert(pending_.end(), bytes, bytes + length);
    size_t at = 0;
    for (;;) {
        const core::AdtsHeader h = core::ParseAdtsHeader(pending_.data() + at, pending_.size() - at);
        if (!h.sync) break;
        // Dropping a fixed 7 bytes is right only for a header without a CRC, and one packet a
        // header only when it holds one raw block.
        if (!h.valid() || h.protection || h.rawBlocks != 1) throw ToolError(ErrorKind::kCodecFailed, out_.path(), "not an ADTS stream of AAC-LC");
        if (pending_.size() - at < h.frameLength) break;
        if (!started_) Start(pending_.data() + at);
        // frameLength counts the header, so a frame of 207 bytes becomes a packet of 200.
        WriteFrame(pending_.data() + at + core::kAdtsHeaderBytes, h.frameLength - core::kAdtsHeaderBytes);
        at += h.frameLength;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

void AvFormatM4aWriter::Start(const uint8_t* header) {
    const core::AdtsHeader h = core::ParseAdtsHeader(header, core::kAdtsHeaderBytes);
    const uint32_t rate = codec::SamplingFrequency(h.samplingIndex);
    AVStream* stream = av_.avformat_new_stream(format_, nullptr);
    if (stream == nullptr || rate == 0) throw ToolError(ErrorKind::kWriteFailed, out_.path(), "libavformat could not add the audio track");
    AVCodecParameters* p = stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_AAC;
    p->sample_rate = static_cast<int>(rate);
    av_.av_channel_layout_default(&p->ch_layout, h.channelConfiguration);
    p->frame_size = kFrameSamples;
    // Allocated by libavformat's own allocator because the stream's parameters free it. The
    // padding is for readers that run past the end and is not counted in extradata_size.
    p->extradata = static_cast<uint8_t*>(av_.av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (p->extradata == nullptr) throw ToolError(ErrorKind::kWriteFailed, out_.path(), "out of memory");
    p->extradata_size = 2;
    AudioSpecificConfig(h, p->extradata);
    // Only a wish: avformat_write_header may choose another time base, so WriteFrame reads it back
    // from the stream.
    stream->time_base = AVRational{1, static_cast<int>(rate)};

    if (av_.avformat_write_header(format_, nullptr) < 0) throw ToolError(ErrorKind::kWriteFailed, out_.path(), "libavformat could not write the M4A header");
    started_ = true;
}

void AvFormatM4aWriter::WriteFrame(const uint8_t* frame, size_t length) {
    AVStream* stream = format_->streams[0];
    // The first frame gets -1024 and the second 0, so the first input sample sits at time zero and
    // the priming lies before it.
    const int64_t pts = (frames_ - kPrimingFrames) * kFrameSamples;
    // The muxer copies a packet that owns no buffer.
    packet_->data = const_cast<uint8_t*>(frame);
    packet_->size = static_cast<int>(length);
    packet_->stream_index = stream->index;
    // From samples to the stream's time base: at 1/16000 and 16000 Hz, 1024 stays 1024; at 1/48000
    // it would become 3072.
    packet_->pts = packet_->dts = pts * stream->time_base.den / (int64_t{stream->codecpar->sample_rate} * stream->time_base.num);
    packet_->duration = kFrameSamples * stream->time_base.den / (int64_t{stream->codecpar->sample_rate} * stream->time_base.num);
    packet_->flags = AV_PKT_FLAG_KEY;
    const int written = av_.av_write_frame(format_, packet_);
    // The data belongs to pending_, which Write erases afterwards, so the reused packet must not
    // keep the pointer.
    packet_->data = nullptr;
    packet_->size = 0;
    if (written < 0) throw ToolError(ErrorKind::kWriteFailed, out_.path(), "libavformat could not write an AAC frame");
    ++frames_;
}

void AvFormatM4aWriter::Finish() {
    if (!pending_.empty()) throw ToolError(ErrorKind::kCodecFailed, out_.path(), "the AAC stream ends inside a frame");
    if (!started_) throw ToolError(ErrorKind::kCodecFailed, out_.path(), "no AAC frames to write");
    // Valid only once the header is written, which started_ vouches for.
    if (av_.av_write_trailer(format_) < 0) {
        throw ToolError(ErrorKind::kWriteFailed, out_.path(), "libavformat could not finish the M4A file");
    }
}

// The muxer's writes: behind what is written, in place (the sizes it
// patches); at the end, appended.
int AvFormatM4aWriter::WritePacket(void* opaque, uint8_t* bytes, int length) {
    auto* self = static_cast<AvFormatM4aWriter*>(opaque);
    auto n = static_cast<uint64_t>(length);
    const uint64_t end = self->out_.written();
    if (self->position_ < end) {
        // One write may straddle the end: with 100 bytes written and the position at 96, a write
        // of 10 patches 4 bytes and appends 6.
        const uint64_t inPlace = std::min(n, end - self->position_);
        self->out_.WriteAt(self->position_, bytes, inPlace);
        bytes += inPlace;
        n -= inPlace;
        self->position_ += inPlace;
    }
    if (n > 0) {
        if (self->position_ != self->out_.written()) return AVERROR(EINVAL);
        self->out_.Write(bytes, n);
        self->position_ += n;
    }
    return length;
}

// Moves only position_; WritePacket later decides between patching and appending.
int64_t AvFormatM4aWriter::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvFormatM4aWriter*>(opaque);
    const auto end = static_cast<int64_t>(self->out_.written());
    switch (whence & ~AVSEEK_FORCE) {
        // A query for the size, which leaves the position alone.
        case AVSEEK_SIZE: return end;
        case SEEK_SET: break;
        case SEEK_CUR: offset += static_cast<int64_t>(self->position_); break;
        case SEEK_END: offset += end; break;
        default: return AVERROR(EINVAL);
    }
    // The end itself is allowed, as appending starts there; beyond it a write would leave a gap.
    if (offset < 0 || offset > end) return AVERROR(EINVAL);
    self->position_ = static_cast<uint64_t>(offset);
    return offset;
}

}  // namespace

std::unique_ptr<M4aWriter> M4aWriter::Open(OutputFile& out) { return std::make_unique<AvFormatM4aWriter>(out); }

}  // namespace zv::tool
