#include "file/acm_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/adts_header.h"
#include "core/format_tags.h"
#include "platform/mpeg/mpa_frame_finder.h"

namespace zv::file {

using platform::ChunkInfo;
using platform::RiffFile;

namespace {

constexpr uint32_t kMinRawBytes = 8192;   // source bytes of one decoding step, at least
constexpr uint32_t kFixedFormatBytes = 16;  // "fmt " fields before the extra size
constexpr uint32_t kStartTimeBytes = sizeof(SYSTEMTIME);

// ADTS frames of the frame index: at most this long.
constexpr uint32_t kIndexWindowBytes = 3840;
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

// Formats whose extra bytes start with the samples per block.
bool CarriesSamplesPerBlock(uint16_t tag) {
    return tag == core::kTagMsAdpcm || tag == core::kTagImaAdpcm || tag == core::kTagGsm610;
}

// Formats whose byte rate is one block per sample frame.
bool IsSampleFramed(uint16_t tag) {
    return tag == core::kTagPcm || tag == core::kTagIeeeFloat || tag == core::kTagALaw || tag == core::kTagMuLaw;
}

bool IsMpegAudio(uint16_t tag) { return tag == core::kTagMpeg || tag == core::kTagMpegLayer3; }

// MPEG audio bytes searched for the first frame, from the start of "data".
constexpr uint32_t kMpegSearchBytes = platform::CMpaFrameFinder::kWindowBytes;
constexpr uint32_t kBytesPerKbit = 125;

}  // namespace

CAcmFile::~CAcmFile() { Close(); }

bool CAcmFile::blockIndexed() const { return !streamRecord_.empty() && Stream().wFormatTag == core::kTagAac; }

// Sample frames per block of the formats with a fixed block layout, whose
// durations and seeks count whole blocks; 0 for the others.
uint32_t CAcmFile::SamplesPerBlock() const {
    const WAVEFORMATEX& f = Stream();
    if (IsSampleFramed(f.wFormatTag)) return 1;
    if (CarriesSamplesPerBlock(f.wFormatTag) && f.cbSize >= 2) return Le16(streamRecord_.data() + sizeof(WAVEFORMATEX));
    return 0;
}

// Samples per channel in the first `bytes` of the data: whole blocks, and a
// cut last block in proportion to its bytes.
uint64_t CAcmFile::SamplesIn(uint64_t bytes) const {
    const uint64_t align = Stream().nBlockAlign, perBlock = SamplesPerBlock();
    return bytes / align * perBlock + bytes % align * perBlock / align;
}

int32_t CAcmFile::MsAtSample(uint64_t sample) const {
    return ClampToInt32(std::floor(static_cast<double>(sample) * 1000.0 / Stream().nSamplesPerSec));
}

// ---------------------------------------------------------------- opening

bool CAcmFile::Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    if (path == nullptr) return false;
    othersMayTry_ = true;
    if (!file_.Open(path) ||
        !ReadHeader(channels, samplesPerSec, bitsPerSample) ||
        !OpenStages() || !AllocateBuffers()) {
        Close();
        return false;
    }
    Rewind();
    return true;
}

bool CAcmFile::OpenStages() {
    return OpenOutputStream() && source_.OpenStream(Stream(), decodedFormat_);
}

bool CAcmFile::AllocateBuffers() {
    uint32_t rawSize = Stream().nBlockAlign;
    while (rawSize < kMinRawBytes) rawSize *= 2;
    uint32_t decodedSize = rawSize;
    if (!source_.DestinationSizeFor(&decodedSize)) decodedSize = rawSize;
    // Whole sample frames, at least one.
    const uint32_t align = decodedFormat_.nBlockAlign;
    decodedSize = std::max(decodedSize / align, uint32_t{1}) * align;
    raw_.assign(rawSize, 0);
    decoded_.assign(decodedSize, 0);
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
    if (byteRate_ == 0 && Stream().wFormatTag == core::kTagMpegLayer3 && !DeriveMpegByteRate()) {
        ReleaseSource();
        return false;
    }
    if (blockIndexed()) {
        if (!BuildFrameIndex()) {
            ReleaseSource();
            return false;
        }
        const BlockEntry* last = blocks_.At(blocks_.Count() - 1);
        duration_ = MsAtSample(last != nullptr ? last->endSample : 0);
    } else if (SamplesPerBlock() > 0) {
        duration_ = MsAtSample(SamplesIn(dataSize_));
    } else {
        duration_ = ClampToInt32(std::floor(static_cast<double>(dataSize_) * 1000.0 / byteRate_));
    }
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
    if (!DeriveByteRate()) {
        ReleaseSource();
        return false;
    }
    return true;
}

// The byte rate the durations and seeks use: the header's, unless the block
// layout says otherwise (some writers store a fixed 16000 for ADPCM).
bool CAcmFile::DeriveByteRate() {
    const WAVEFORMATEX& f = Stream();
    byteRate_ = f.nAvgBytesPerSec;
    uint64_t derived = 0;
    if (CarriesSamplesPerBlock(f.wFormatTag) && f.cbSize >= 2) {
        const uint16_t samplesPerBlock = Le16(streamRecord_.data() + sizeof(WAVEFORMATEX));
        if (samplesPerBlock > 0) derived = uint64_t{f.nBlockAlign} * f.nSamplesPerSec / samplesPerBlock;
    } else if (IsSampleFramed(f.wFormatTag)) {
        derived = uint64_t{f.nBlockAlign} * f.nSamplesPerSec;
    }
    if (derived > 0 && derived <= std::numeric_limits<uint32_t>::max()) byteRate_ = static_cast<uint32_t>(derived);
    // AAC: durations come from the frame index; MP3: from the first frame.
    return byteRate_ != 0 || f.wFormatTag == core::kTagAac || f.wFormatTag == core::kTagMpegLayer3;
}

// MP3 with a byte rate of 0 (FFmpeg's WAV writer stores none for tag 85):
// the bit rate of the first frame of the "data" chunk.
bool CAcmFile::DeriveMpegByteRate() {
    if (file_.Seek(data_.dataOffset) < 0) return false;
    platform::CMpaFrameFinder finder;
    std::vector<uint8_t> piece(platform::CMpaFrameFinder::kMaxFeedBytes);
    uint64_t unread = std::min<uint64_t>(dataSize_, kMpegSearchBytes);
    platform::MpaFrame frame;
    while (!finder.NextFrame(&frame)) {
        if (finder.GaveUp() || finder.InputEnded()) return false;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(finder.Room(), unread));
        const int64_t got = want > 0 ? file_.Read(piece.data(), want) : 0;
        if (got <= 0) {
            finder.EndInput();
            continue;
        }
        finder.Feed(piece.data(), static_cast<size_t>(got));
        unread -= static_cast<uint64_t>(got);
    }
    byteRate_ = frame.header.bitrateKbps * kBytesPerKbit;
    return file_.Seek(data_.dataOffset) >= 0;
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

// ADTS frames one after the other from the start of the "data" chunk (sync,
// frame length and raw blocks from the shared header parser); frames must
// lie inside the chunk.
bool CAcmFile::BuildFrameIndex() {
    blocks_.Clear();
    std::vector<uint8_t> window(kIndexWindowBytes);
    uint32_t held = 0;
    uint64_t offset = 0, total = 0;
    uint64_t unread = dataSize_;
    if (file_.Seek(data_.dataOffset) < 0) return false;
    for (;;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kIndexWindowBytes - held, unread));
        const int64_t got = want > 0 ? file_.Read(window.data() + held, want) : 0;
        if (got < 0) break;
        held += static_cast<uint32_t>(got);
        unread -= static_cast<uint64_t>(got);
        if (held < kAdtsHeaderBytes + 1) break;
        const core::AdtsHeader header = core::ParseAdtsHeader(window.data(), held);
        const uint32_t length = header.frameLength;
        if (!header.sync || length < kAdtsHeaderBytes || length > held) break;
        const uint32_t samples = header.rawBlocks * kAdtsSamplesPerBlock;
        const BlockEntry entry{blocks_.Count(), static_cast<uint32_t>(offset), length, samples, total, total + samples};
        if (blocks_.Append(entry) < 0) {
            blocks_.Clear();
            return false;
        }
        total += samples;
        offset += length;
        held -= length;
        std::memmove(window.data(), window.data() + length, held);
    }
    return file_.Seek(data_.dataOffset) >= 0;
}

bool CAcmFile::Close() {
    file_.Close();
    ReleaseSource();
    source_.CloseStream();
    CloseOutputStream();
    raw_.clear();
    decoded_.clear();
    Rewind();
    return true;
}

void CAcmFile::ReleaseSource() {
    sourceFormat_.clear();
    streamRecord_.clear();
    byteRate_ = 0;
    blocks_.Clear();
}

// ---------------------------------------------------------------- decoded reading

void CAcmFile::Rewind() {
    bytesRead_ = 0;
    rawPos_ = rawLen_ = 0;
    decodedValid_ = decodedTaken_ = 0;
    fileEnded_ = sourceFlushed_ = false;
    skipBytes_ = 0;
    seekTimeMs_ = 0;
    seekSample_ = 0;
    blocks_.SetCurrentIndex(0);
    source_.Restart();
    RestartOutput();
}

void CAcmFile::GoToEnd() {
    rawPos_ = rawLen_ = 0;
    decodedValid_ = decodedTaken_ = 0;
    fileEnded_ = sourceFlushed_ = true;
    skipBytes_ = 0;
    bytesRead_ = dataSize_;
    blocks_.SetCurrentIndex(blocks_.Count());
    source_.Restart();
    RestartOutput();
}

bool CAcmFile::ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) {
    *bytes = 0;
    if (buffer == nullptr || !file_.IsOpen()) return false;
    uint32_t count = 0;
    while (*bytes < size && DeliveryStep(buffer + *bytes, size - *bytes, &count) && count > 0) *bytes += count;
    return *bytes > 0;
}

bool CAcmFile::DeliveryStep(uint8_t* dst, uint32_t request, uint32_t* count) {
    *count = 0;
    const uint32_t align = decodedFormat_.nBlockAlign;
    if (decodedValid_ - decodedTaken_ < align) Refill();
    if (decodedValid_ - decodedTaken_ < align) return false;
    const uint32_t n = std::min(request, decodedValid_ - decodedTaken_) / align * align;
    std::memcpy(dst, decoded_.data() + decodedTaken_, n);
    decodedTaken_ += n;
    *count = n;
    return true;
}

// Runs the first stage until it yields a whole sample frame or the source
// is exhausted and flushed. A part of a frame left in the buffer moves to its
// front and waits for the rest. A conversion that takes input and yields
// nothing yet is normal; one that fails loses the bytes it was given, not
// the file.
void CAcmFile::Refill() {
    const uint32_t align = decodedFormat_.nBlockAlign;
    const uint32_t kept = decodedValid_ - decodedTaken_;
    std::memmove(decoded_.data(), decoded_.data() + decodedTaken_, kept);
    decodedValid_ = kept;
    decodedTaken_ = 0;
    while (decodedValid_ - decodedTaken_ < align) {
        if (rawPos_ == rawLen_ && !fileEnded_) {
            rawPos_ = 0;
            rawLen_ = ReadRaw();
            fileEnded_ = rawLen_ == 0;
        }
        const bool end = fileEnded_ && rawPos_ == rawLen_;
        if (end && sourceFlushed_) return;
        uint32_t used = 0, produced = 0;
        const bool ok = source_.Convert(raw_.data() + rawPos_, rawLen_ - rawPos_, &used, decoded_.data() + decodedValid_,
                                        static_cast<uint32_t>(decoded_.size()) - decodedValid_, &produced, end);
        rawPos_ += used;
        decodedValid_ += produced;
        const uint64_t skip = std::min<uint64_t>(skipBytes_, decodedValid_ - decodedTaken_);
        decodedTaken_ += static_cast<uint32_t>(skip);
        skipBytes_ -= skip;
        if (decodedTaken_ == decodedValid_) decodedValid_ = decodedTaken_ = 0;
        if (end && (produced == 0 || !ok)) sourceFlushed_ = true;
        if (!ok || (used == 0 && produced == 0)) rawPos_ = rawLen_;
    }
}

// Source bytes for the next step: whole frames from the frame cursor for
// block-indexed files, else the next bytes of the "data" chunk.
uint32_t CAcmFile::ReadRaw() {
    const uint32_t room = static_cast<uint32_t>(raw_.size());
    if (blockIndexed()) {
        const BlockEntry* first = nullptr;
        return ReadFrames(raw_.data(), room, &first);
    }
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(room, dataSize_ - bytesRead_));
    uint32_t got = 0;
    if (want == 0 || !ReadAt(data_.dataOffset + static_cast<int64_t>(bytesRead_), raw_.data(), want, &got)) return 0;
    bytesRead_ += got;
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

// The time of the audio handed to the caller: where the last seek left it,
// plus the output frames delivered since.
uint32_t CAcmFile::GetTime() {
    if (!file_.IsOpen()) return 0;
    const uint64_t frames = DeliveredFrames(), outRate = outputFormat_.nSamplesPerSec;
    if (blockIndexed()) {
        const double seconds = static_cast<double>(seekSample_) / Stream().nSamplesPerSec +
                               static_cast<double>(frames) / outRate;
        return ClampToUint32(static_cast<uint64_t>(std::floor(seconds * 1000.0)));
    }
    return ClampToUint32(static_cast<uint64_t>(seekTimeMs_) + frames * 1000 / outRate);
}

bool CAcmFile::SeekToTime(int32_t timeMs) {
    if (!file_.IsOpen() || timeMs < 0 || timeMs > duration_) return false;
    if (!blockIndexed()) return SeekOrdinary(timeMs);
    if (timeMs == duration_) {
        GoToEnd();
        const BlockEntry* last = blocks_.At(blocks_.Count() - 1);
        seekSample_ = last != nullptr ? last->endSample : 0;
        return true;
    }
    uint64_t target = static_cast<uint64_t>(timeMs) * Stream().nSamplesPerSec / 1000;
    if (target > 0) --target;
    const BlockEntry* entry = blocks_.FindSample(target);
    if (entry == nullptr || file_.Seek(data_.dataOffset + entry->offset) < 0) return false;
    const int32_t index = entry->index;
    const uint64_t skip = (target - entry->firstSample) * decodedFormat_.nBlockAlign;
    Rewind();
    blocks_.SetCurrentIndex(index);
    seekSample_ = target;
    skipBytes_ = skip;
    return true;
}

// Bytes a seek may land on a multiple of: whole code groups of G.726 (8
// code words of 2 to 5 bits), any byte of MPEG audio, whose frames are
// found by their headers (writers store 1 or the samples per frame as its
// block align), else whole blocks.
uint32_t CAcmFile::SeekAlign() const {
    const WAVEFORMATEX& f = Stream();
    if (f.wFormatTag == core::kTagMpegLayer3) return 1;
    if ((f.wFormatTag == core::kTagG726 || f.wFormatTag == core::kTagPrivate) && f.wBitsPerSample >= 2 &&
        f.wBitsPerSample <= 5) {
        return uint32_t{f.nBlockAlign} * f.wBitsPerSample;
    }
    return f.nBlockAlign;
}

// Formats with a fixed block layout land on the start of the block that
// holds the time's sample, and report that block's time; the others near
// the time's share of the data.
bool CAcmFile::SeekOrdinary(int32_t timeMs) {
    if (duration_ == 0) return false;
    const uint32_t align = SeekAlign(), perBlock = SamplesPerBlock();
    uint64_t offset = 0;
    int64_t landedMs = timeMs;
    if (perBlock > 0) {
        const uint64_t rate = Stream().nSamplesPerSec;
        const uint64_t block = (static_cast<uint64_t>(timeMs) * rate + 999) / 1000 / perBlock;
        offset = std::min<uint64_t>(block * align, dataSize_);
        landedMs = MsAtSample(block * perBlock);
    } else {
        offset = static_cast<uint64_t>(static_cast<double>(timeMs) / duration_ * dataSize_) / align * align;
    }
    if (file_.Seek(data_.dataOffset + static_cast<int64_t>(offset)) < 0) return false;
    Rewind();
    if (timeMs == duration_) {
        GoToEnd();
        landedMs = timeMs;
    }
    bytesRead_ = std::min<uint64_t>(offset, dataSize_);
    seekTimeMs_ = std::min<int64_t>(landedMs, timeMs);
    return true;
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
    if (blockIndexed()) {
        const BlockEntry* first = nullptr;
        const uint32_t got = ReadFrames(buffer, size, &first);
        if (got > 0) *timeMs = ClampToUint32(first->firstSample * 1000 / Stream().nSamplesPerSec);
        *bytes = got;
        return true;
    }
    const uint32_t align = Stream().nBlockAlign;
    uint32_t count = size / align * align;
    if (count == 0) return false;
    const double ms = SamplesPerBlock() > 0 ? MsAtSample(SamplesIn(bytesRead_))
                                            : std::floor(static_cast<double>(bytesRead_) * 1000.0 / byteRate_);
    *timeMs = ClampToUint32(static_cast<uint64_t>(ms));
    count = static_cast<uint32_t>(std::min<uint64_t>(count, dataSize_ - bytesRead_));
    uint32_t got = 0;
    if (count > 0 && ReadAt(data_.dataOffset + static_cast<int64_t>(bytesRead_), buffer, count, &got)) {
        bytesRead_ += got;
    }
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
    if (!source_.OpenStream(Stream(), decodedFormat_) || !OpenOutputStream()) {
        ReleaseSource();
        return false;
    }
    AllocateBuffers();
    Rewind();
    return true;
}

// An upper bound, never less than what the next DecRawData of that many
// bytes can hand out: what the stages hold back comes out with it, and a
// cut source block that the end of the stream decodes.
uint32_t CAcmFile::SrcSizeToDstSize(uint32_t srcBytes) {
    if (streamRecord_.empty()) return 0;
    uint32_t decoded = ClampToUint32(uint64_t{srcBytes} + Stream().nBlockAlign);
    if (!source_.DestinationSizeFor(&decoded)) return 0;
    uint64_t bound = decoded;
    if (blockIndexed()) {
        // Frames of a few bytes each decode to a whole frame of samples;
        // one more may be waiting for its last bytes.
        const uint64_t frames = srcBytes / kAdtsHeaderBytes + 2;
        bound = std::max(bound, frames * kAdtsSamplesPerBlock * decodedFormat_.nBlockAlign);
    }
    const uint64_t held = bound + (decodedValid_ - decodedTaken_) + decodedFormat_.nAvgBytesPerSec / 100;
    uint32_t output = ClampToUint32(held);
    if (!output_.DestinationSizeFor(&output)) return 0;
    return output;
}

// Both stages run on from call to call: the source consumed is counted as
// used, and decoded PCM that does not fit waits for the next call. A call
// without source data ends the stream: it hands out what both stages hold,
// and once all of it is out the next call starts a new stream.
bool CAcmFile::DecRawData(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst, uint32_t dstLength,
                          uint32_t* dstUsed) {
    *srcUsed = 0;
    *dstUsed = 0;
    if (sourceFormat_.empty() || src == nullptr || dst == nullptr) return true;
    const bool end = srcLength == 0;
    const uint32_t align = std::max<uint32_t>(outputFormat_.nBlockAlign, 1);
    dstLength = dstLength / align * align;
    while (*dstUsed < dstLength) {
        uint32_t used = 0, produced = 0;
        if (decodedTaken_ < decodedValid_) {
            output_.Convert(decoded_.data() + decodedTaken_, decodedValid_ - decodedTaken_, &used, dst + *dstUsed,
                            dstLength - *dstUsed, &produced, false);
            decodedTaken_ += used;
            *dstUsed += produced;
            if (used == 0 && produced == 0) break;
            continue;
        }
        // The second stage may hold output back; let it hand that out first,
        // and at the end of the stream all of it.
        const bool flushOutput = end && sourceFlushed_;
        output_.Convert(nullptr, 0, &used, dst + *dstUsed, dstLength - *dstUsed, &produced, flushOutput);
        *dstUsed += produced;
        if (produced > 0) continue;
        if (flushOutput) {
            Rewind();
            break;
        }
        if (!end && *srcUsed == srcLength) break;
        const uint32_t step = std::min<uint32_t>(static_cast<uint32_t>(raw_.size()), srcLength - *srcUsed);
        const bool ok = source_.Convert(src + *srcUsed, step, &used, decoded_.data(),
                                        static_cast<uint32_t>(decoded_.size()), &produced, end);
        *srcUsed += used;
        decodedValid_ = produced;
        decodedTaken_ = 0;
        if (end && (produced == 0 || !ok)) sourceFlushed_ = true;
        if (!end && (!ok || (used == 0 && produced == 0))) break;
    }
    return true;
}

bool CAcmFile::DecRawDataClose() {
    ReleaseSource();
    raw_.clear();
    decoded_.clear();
    source_.CloseStream();
    CloseOutputStream();
    Rewind();
    return true;
}

}  // namespace zv::file
