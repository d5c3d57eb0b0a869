#include "file/acm_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/adts_header.h"
#include "core/format_tags.h"

namespace zv::file {

using platform::ChunkInfo;
using platform::RiffFile;

namespace {

constexpr uint32_t kFixedFormatBytes = 16;  // "fmt " fields before the extra size
constexpr uint32_t kStartTimeBytes = sizeof(SYSTEMTIME);

using core::kAdtsHeaderBytes;
constexpr uint32_t kAdtsSamplesPerBlock = 1024;

// WAVE_FORMAT_EXTENSIBLE: bytes 0-1 valid bits, 2-5 channel mask, 6-21 the
// sub-format GUID, whose first two bytes are a format tag and whose other
// fourteen are these.
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint16_t kExtensibleExtraBytes = 22;
constexpr uint32_t kSubFormatOffset = 6;
constexpr uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t ClampToInt32(double value) {
    return value >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(value);
}

uint32_t ClampToUint32(uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// Formats whose byte rate is one block per sample frame.
bool IsSampleFramed(uint16_t tag) {
    return tag == core::kTagPcm || tag == core::kTagIeeeFloat || tag == core::kTagALaw || tag == core::kTagMuLaw;
}

bool IsMpegAudio(uint16_t tag) { return tag == core::kTagMpeg || tag == core::kTagMpegLayer3; }


}  // namespace

CAcmFile::~CAcmFile() { Close(); }

// A caller's buffer of raw decoding as the loop's source; the end of the
// signal when the call brings no data.
class CAcmFile::RawInput final : public IUnitSource {
public:
    RawInput(const uint8_t* src, uint32_t length) : src_(src), length_(length) {}
    uint32_t Pull(uint8_t* buffer, uint32_t room, uint64_t, uint64_t* first, uint64_t* pulled) override {
        const uint32_t n = std::min(room, length_ - used_);
        std::memcpy(buffer, src_ + used_, n);
        used_ += n;
        *first = *pulled = 0;
        return n;
    }
    bool Exhausted() const override { return length_ == 0; }
    uint32_t used() const { return used_; }

private:
    const uint8_t* src_;
    uint32_t length_;
    uint32_t used_ = 0;
};

// Samples per channel in the first `bytes` of the data: whole units, and a
// cut last unit in proportion to its bytes.
uint64_t CAcmFile::SamplesIn(uint64_t bytes) const {
    const uint64_t size = units_.bytes, perUnit = units_.samples;
    return bytes / size * perUnit + bytes % size * perUnit / size;
}

uint64_t CAcmFile::TotalSamples() const {
    switch (units_.kind) {
        case UnitKind::kAdtsFrame: {
            const BlockEntry* last = blocks_.At(blocks_.Count() - 1);
            return last != nullptr ? last->endSample : 0;
        }
        case UnitKind::kMpegFrame:
            return uint64_t{mpegFrames_.Frames()} * units_.samples;
        default:
            return SamplesIn(dataSize_);
    }
}

int32_t CAcmFile::MsAtSample(uint64_t sample) const {
    return ClampToInt32(std::floor(static_cast<double>(sample) * 1000.0 / Stream().nSamplesPerSec));
}

// ---------------------------------------------------------------- opening

bool CAcmFile::Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    if (path == nullptr) return false;
    othersMayTry_ = true;
    if (!file_.Open(path) || !ReadHeader(channels, samplesPerSec, bitsPerSample) || !OpenOutputStream() ||
        !loop_.Open(Stream(), decodedFormat_, units_, Stream().nSamplesPerSec)) {
        Close();
        return false;
    }
    Rewind();
    return true;
}

bool CAcmFile::ReadHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    ReadPrivateRecords();
    ChunkInfo fmt;
    fmt.id = RiffFile::FourCC("fmt ");
    if (file_.Seek(0) != 0 || !file_.Descend(&riff_, nullptr, 0) || riff_.id != RiffFile::FourCC("RIFF") ||
        riff_.type != RiffFile::FourCC("WAVE")) {
        return false;
    }
    othersMayTry_ = false;
    if (!file_.Descend(&fmt, &riff_, MMIO_FINDCHUNK) || !ReadFormat(fmt) || !file_.Ascend(fmt)) {
        ReleaseSource();
        return false;
    }
    data_ = ChunkInfo{};
    data_.id = RiffFile::FourCC("data");
    if (!file_.Descend(&data_, &riff_, MMIO_FINDCHUNK)) {
        ReleaseSource();
        return false;
    }
    // Recordings cut short, and writers that cannot seek back, declare more
    // than the file holds: the audio is what is there.
    const int64_t held = std::max<int64_t>(file_.Size() - data_.dataOffset, 0);
    dataSize_ = std::min<uint64_t>(data_.size, static_cast<uint64_t>(held));
    const bool indexed = units_.kind == UnitKind::kAdtsFrame   ? IndexAdtsFrames()
                         : units_.kind == UnitKind::kMpegFrame ? IndexMpegFrames()
                                                               : true;
    if (!indexed) {
        ReleaseSource();
        return false;
    }
    duration_ = MsAtSample(TotalSamples());
    SetFormats(Stream().nChannels, Stream().nSamplesPerSec, channels, samplesPerSec, bitsPerSample);
    return true;
}

// "fmt " chunk:
//   0-1 format tag, 2-3 channels, 4-7 samples per second, 8-11 average bytes
//   per second, 12-13 block align, 14-15 bits per sample, then for formats
//   other than PCM 16-17 the extra size and the extra bytes.
bool CAcmFile::ReadFormat(const ChunkInfo& fmt) {
    if (fmt.size < kFixedFormatBytes) return false;
    WAVEFORMATEX fixed{};
    if (file_.Read(&fixed, kFixedFormatBytes) != kFixedFormatBytes) return false;
    othersMayTry_ = IsMpegAudio(fixed.wFormatTag);
    if (fixed.wFormatTag == core::kTagPcm || fmt.size < sizeof(WAVEFORMATEX)) return SetSourceFormat(fixed, nullptr, 0);
    uint8_t sizeField[2];
    if (file_.Read(sizeField, 2) != 2) return false;
    const uint16_t extraSize = Le16(sizeField);
    if (extraSize > fmt.size - sizeof(WAVEFORMATEX)) return false;
    std::vector<uint8_t> extra(extraSize);
    if (file_.Read(extra.data(), extraSize) != extraSize) return false;
    return SetSourceFormat(fixed, extra.data(), extraSize);
}

bool CAcmFile::SetSourceFormat(const WAVEFORMATEX& fixed, const uint8_t* extra, uint16_t extraSize) {
    if (fixed.nChannels == 0 || fixed.nSamplesPerSec == 0 || fixed.nBlockAlign == 0) return false;
    sourceFormat_.assign(sizeof(WAVEFORMATEX) + extraSize, 0);
    WAVEFORMATEX record = fixed;
    record.cbSize = extraSize;
    std::memcpy(sourceFormat_.data(), &record, sizeof(WAVEFORMATEX));
    if (extraSize > 0) std::memcpy(sourceFormat_.data() + sizeof(WAVEFORMATEX), extra, extraSize);
    streamRecord_ = sourceFormat_;
    if (record.wFormatTag == kTagExtensible && extraSize >= kExtensibleExtraBytes &&
        std::memcmp(extra + kSubFormatOffset + 2, kSubFormatGuidTail, sizeof(kSubFormatGuidTail)) == 0) {
        const uint16_t subTag = Le16(extra + kSubFormatOffset);
        if (IsSampleFramed(subTag)) {
            record.wFormatTag = subTag;
            record.cbSize = 0;
            streamRecord_.assign(sizeof(WAVEFORMATEX), 0);
            std::memcpy(streamRecord_.data(), &record, sizeof(WAVEFORMATEX));
        }
    }
    byteRate_ = record.nAvgBytesPerSec;
    if (!DescribeUnits(Stream(), &units_)) {
        ReleaseSource();
        return false;
    }
    return true;
}

// The first "LIST" chunk of the first "RIFF" chunk may hold the start time
// and the "KTTZ" record; their declared sizes are not looked at.
void CAcmFile::ReadPrivateRecords() {
    ChunkInfo chunk;
    if (FindPrivateChunk("ORN ", &chunk)) {
        uint8_t record[kStartTimeBytes];
        if (file_.Read(record, kStartTimeBytes) == kStartTimeBytes) {
            std::memcpy(&startTime_, record, kStartTimeBytes);
        } else {
            startTime_ = SYSTEMTIME{};
        }
    }
    kttzValid_ = false;
    kttz_.fill(0);
    if (FindPrivateChunk("KTTZ", &chunk)) {
        std::array<uint8_t, kKttzSize> record{};
        if (file_.Read(record.data(), kKttzSize) == kKttzSize) {
            kttz_ = record;
            kttzValid_ = true;
        }
    }
    file_.Seek(0);
}

bool CAcmFile::FindPrivateChunk(const char* id, ChunkInfo* chunk) {
    ChunkInfo riff, list;
    *chunk = ChunkInfo{};
    chunk->id = RiffFile::FourCC(id);
    return file_.Seek(0) == 0 && file_.Descend(&riff, nullptr, MMIO_FINDRIFF) &&
           file_.Descend(&list, &riff, MMIO_FINDLIST) &&
           file_.Descend(chunk, &list, MMIO_FINDCHUNK);
}

bool CAcmFile::IndexAdtsFrames() { return blocks_.IndexAdtsFrames(dataSize_, Data()); }

// MPEG audio: a record without a byte rate (FFmpeg's WAV writer stores none
// for tag 85) takes the first frame's.
bool CAcmFile::IndexMpegFrames() {
    if (!mpegFrames_.Index(Stream(), dataSize_, Data())) return false;
    if (byteRate_ == 0) byteRate_ = mpegFrames_.FirstByteRate();
    return byteRate_ != 0;
}

DataReader CAcmFile::Data() {
    return [this](uint64_t offset, uint8_t* buffer, uint32_t count, uint32_t* got) {
        return ReadAt(data_.dataOffset + static_cast<int64_t>(offset), buffer, count, got);
    };
}

bool CAcmFile::Close() {
    file_.Close();
    ReleaseSource();
    loop_.Close();
    CloseOutputStream();
    Rewind();
    return true;
}

void CAcmFile::ReleaseSource() {
    sourceFormat_.clear();
    streamRecord_.clear();
    units_ = SourceUnits{};
    byteRate_ = 0;
    blocks_.Clear();
    mpegFrames_.Clear();
}

// ---------------------------------------------------------------- decoded reading

void CAcmFile::Rewind() {
    cursor_ = 0;
    landing_ = 0;
    blocks_.SetCurrentIndex(0);
    loop_.Restart(0, 0, 0, nullptr, 0);
    RestartOutput();
}

void CAcmFile::GoToEnd() {
    cursor_ = dataSize_;
    landing_ = TotalSamples();
    blocks_.SetCurrentIndex(blocks_.Count());
    loop_.End(landing_);
    RestartOutput();
}

bool CAcmFile::ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) {
    *bytes = 0;
    if (buffer == nullptr || (rawInput_ == nullptr && !file_.IsOpen())) return false;
    IUnitSource& input = rawInput_ != nullptr ? static_cast<IUnitSource&>(*rawInput_) : *this;
    *bytes = loop_.Deliver(input, buffer, size);
    return *bytes > 0;
}

// A file's source ends with its data; a caller's only with a call that
// brings no data.
bool CAcmFile::PcmEnded() const { return rawInput_ == nullptr || loop_.Ended(); }

// The next source units of the data: whole frames from the frame cursor of
// the AAC index, the next bytes of the data for MPEG audio, else whole
// fixed units.
uint32_t CAcmFile::Pull(uint8_t* buffer, uint32_t room, uint64_t units, uint64_t* first, uint64_t* pulled) {
    *first = *pulled = 0;
    if (units_.kind == UnitKind::kAdtsFrame) {
        const BlockEntry* frame = nullptr;
        return ReadFrames(buffer, room, &frame);
    }
    uint64_t want = std::min<uint64_t>(room, dataSize_ - cursor_);
    if (units_.Fixed()) want = std::min(want, std::min<uint64_t>(units, room / units_.bytes) * units_.bytes);
    uint32_t got = 0;
    if (want == 0 || !ReadAt(data_.dataOffset + static_cast<int64_t>(cursor_), buffer, static_cast<uint32_t>(want), &got)) {
        return 0;
    }
    if (units_.Fixed()) {
        *first = cursor_ / units_.bytes;
        *pulled = (got + units_.bytes - 1) / units_.bytes;
    }
    cursor_ += got;
    return got;
}

// Consecutive whole frames from the list's current index while they fit.
uint32_t CAcmFile::ReadFrames(uint8_t* buffer, uint32_t size, const BlockEntry** first) {
    *first = blocks_.At(blocks_.CurrentIndex());
    if (*first == nullptr) return 0;
    uint32_t total = 0;
    int32_t index = blocks_.CurrentIndex();
    for (const BlockEntry* e = *first; e != nullptr && e->length <= size - total; e = blocks_.At(++index)) {
        total += e->length;
    }
    uint32_t got = 0;
    if (total == 0) return 0;
    blocks_.SetCurrentIndex(index);
    if (!ReadAt(data_.dataOffset + (*first)->offset, buffer, total, &got)) return 0;
    return got;
}

bool CAcmFile::ReadAt(int64_t offset, uint8_t* buffer, uint32_t count, uint32_t* got) {
    *got = 0;
    if (file_.Tell() != offset && file_.Seek(offset) < 0) return false;
    const int64_t n = file_.Read(buffer, count);
    if (n < 0) return false;
    *got = static_cast<uint32_t>(n);
    return true;
}

// The time of the audio handed to the caller: where the last seek landed,
// plus the output frames delivered since.
uint32_t CAcmFile::GetTime() {
    if (!file_.IsOpen()) return 0;
    const double seconds = static_cast<double>(landing_) / Stream().nSamplesPerSec +
                           static_cast<double>(DeliveredFrames()) / outputFormat_.nSamplesPerSec;
    return ClampToUint32(static_cast<uint64_t>(std::floor(seconds * 1000.0)));
}

// A seek lands on the start of the unit that holds the time's sample (the
// first at or after the time), of AAC on the sample before it, and reports
// that sample's time. Stateful decoders go on from the nearest checkpoint
// before it (or from where they stand, when that is nearer), MPEG audio
// from the frames whose bit reservoir and history the landing frame needs;
// what lies before the landing is decoded unseen.
bool CAcmFile::SeekToTime(int32_t timeMs) {
    if (!file_.IsOpen() || timeMs < 0 || timeMs > duration_) return false;
    if (duration_ == 0 && units_.kind != UnitKind::kAdtsFrame) return false;
    if (timeMs == duration_) {
        GoToEnd();
        return true;
    }
    const uint64_t rate = Stream().nSamplesPerSec;
    const uint64_t sample = (static_cast<uint64_t>(timeMs) * rate + 999) / 1000;
    switch (units_.kind) {
        case UnitKind::kAdtsFrame: {
            uint64_t target = static_cast<uint64_t>(timeMs) * rate / 1000;
            if (target > 0) --target;
            const BlockEntry* entry = blocks_.FindSample(target);
            if (entry == nullptr) return false;
            blocks_.SetCurrentIndex(entry->index);
            loop_.Restart(0, target, target - entry->firstSample, nullptr, 0);
            break;
        }
        case UnitKind::kMpegFrame:
            SeekMpeg(sample);
            break;
        default: {
            const uint64_t unit = sample / units_.samples;
            if (const std::optional<uint64_t> from = loop_.Land(unit, unit * units_.samples)) {
                cursor_ = std::min<uint64_t>(*from * units_.bytes, dataSize_);
            }
        }
    }
    landing_ = loop_.Position();
    RestartOutput();
    return true;
}

// Lands on the start of the frame that holds the sample, its preroll
// frames decoded unseen before it.
void CAcmFile::SeekMpeg(uint64_t sample) {
    const uint64_t frame = sample / units_.samples;
    if (frame >= mpegFrames_.Frames()) {
        GoToEnd();
        return;
    }
    const uint32_t landing = static_cast<uint32_t>(frame);
    const uint32_t from = landing > mpegFrames_.Preroll() ? landing - mpegFrames_.Preroll() : 0;
    int64_t position = 0;
    if (!mpegFrames_.Position(from, dataSize_, Data(), &position)) {
        GoToEnd();
        return;
    }
    cursor_ = static_cast<uint64_t>(position);
    loop_.Restart(0, uint64_t{landing} * units_.samples, 0, nullptr, landing - from);
}

// ---------------------------------------------------------------- raw access

bool CAcmFile::GetRawDataFormat(WAVEFORMATEX** format, uint32_t* size) {
    if (sourceFormat_.empty()) return false;
    *format = reinterpret_cast<WAVEFORMATEX*>(sourceFormat_.data());
    *size = static_cast<uint32_t>(sourceFormat_.size());
    return true;
}

bool CAcmFile::GetRawData(uint8_t* buffer, uint32_t size, uint32_t* bytes, uint32_t* timeMs) {
    *bytes = 0;
    *timeMs = 0;
    if (!file_.IsOpen()) return false;
    if (units_.kind == UnitKind::kAdtsFrame) {
        const BlockEntry* first = nullptr;
        const uint32_t got = ReadFrames(buffer, size, &first);
        if (got > 0) *timeMs = ClampToUint32(first->firstSample * 1000 / Stream().nSamplesPerSec);
        *bytes = got;
        return true;
    }
    const uint32_t align = Stream().nBlockAlign;
    uint32_t count = size / align * align;
    if (count == 0) return false;
    const double ms = units_.Fixed() ? MsAtSample(SamplesIn(cursor_))
                                     : std::floor(static_cast<double>(cursor_) * 1000.0 / byteRate_);
    *timeMs = ClampToUint32(static_cast<uint64_t>(ms));
    count = static_cast<uint32_t>(std::min<uint64_t>(count, dataSize_ - cursor_));
    uint32_t got = 0;
    if (count > 0 && ReadAt(data_.dataOffset + static_cast<int64_t>(cursor_), buffer, count, &got)) cursor_ += got;
    *bytes = got;
    return true;
}

// ---------------------------------------------------------------- raw decoding

bool CAcmFile::DecRawDataOpen(const WAVEFORMATEX* source, uint16_t channels, uint32_t samplesPerSec,
                              uint16_t bitsPerSample) {
    if (source == nullptr || !sourceFormat_.empty()) return false;
    // A PCM record may be the 16-byte form without the extra size.
    const uint16_t extraSize = source->wFormatTag == core::kTagPcm ? 0 : source->cbSize;
    const auto* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
    if (!SetSourceFormat(*source, extra, extraSize)) return false;
    SetFormats(Stream().nChannels, Stream().nSamplesPerSec, channels, samplesPerSec, bitsPerSample);
    if (!OpenOutputStream() || !loop_.Open(Stream(), decodedFormat_, units_, Stream().nSamplesPerSec)) {
        ReleaseSource();
        return false;
    }
    Rewind();
    return true;
}

// An upper bound, never less than what the next DecRawData of that many
// bytes can hand out: what the stages hold back comes out with it, and a
// cut source block that the end of the stream decodes.
uint32_t CAcmFile::SrcSizeToDstSize(uint32_t srcBytes) {
    if (streamRecord_.empty()) return 0;
    const uint64_t source = uint64_t{srcBytes} + loop_.HeldSource();
    uint32_t decoded = ClampToUint32(source + Stream().nBlockAlign);
    if (!loop_.DestinationSizeFor(&decoded)) return 0;
    uint64_t bound = decoded;
    if (units_.kind == UnitKind::kAdtsFrame) {
        // Frames of a few bytes each decode to a whole frame of samples;
        // one more may be waiting for its last bytes.
        const uint64_t frames = source / kAdtsHeaderBytes + 2;
        bound = std::max(bound, frames * kAdtsSamplesPerBlock * decodedFormat_.nBlockAlign);
    }
    const uint64_t held = bound + loop_.Held() + PendingBytes() + decodedFormat_.nAvgBytesPerSec / 100;
    uint32_t output = ClampToUint32(held);
    if (!output_.DestinationSizeFor(&output)) return 0;
    return output;
}

// Both stages run on from call to call through the reading loop: the source
// a call brings is taken whole while the destination has room, and decoded
// PCM that does not fit waits for the next call. A call without source data
// ends the stream: it hands out what both stages hold, and once all of it
// is out the next call starts a new stream.
bool CAcmFile::DecRawData(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst, uint32_t dstLength,
                          uint32_t* dstUsed) {
    *srcUsed = 0;
    *dstUsed = 0;
    if (sourceFormat_.empty() || src == nullptr || dst == nullptr) return true;
    RawInput input(src, srcLength);
    rawInput_ = &input;
    ReadData(dst, dstLength, dstUsed);
    rawInput_ = nullptr;
    *srcUsed = input.used();
    if (srcLength == 0 && loop_.Ended() && OutputDrained()) Rewind();
    return true;
}

bool CAcmFile::DecRawDataClose() {
    ReleaseSource();
    loop_.Close();
    CloseOutputStream();
    Rewind();
    return true;
}

}  // namespace zv::file
