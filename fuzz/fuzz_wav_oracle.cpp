// Arbitrary bytes opened as a WAV recording, with two oracles. Reading the
// whole recording through the reader gives the samples that raw decoding of
// the audio bytes the reader takes (its "data" chunk; of AAC the frames its
// index holds, as raw access hands them out) gives in one call and the end
// of the stream. And at the recording's own rate and channels, a seek lands
// no later than the time asked and reads to the end the tail of the whole
// reading (of formats whose units decode alone or carry state a seek keeps:
// not of frames found by their headers, which hostile bytes may make differ
// in a pass from the middle). Trailing bytes: output channels, rate choice,
// bits, the read size and the seek point. The payload is the file. A
// difference traps.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "memory_file.h"
#include "zidovave/zidovave.h"

namespace {

constexpr uint32_t kMaxRequest = 1u << 16;
constexpr uint64_t kMaxOutput = 1u << 22;

// A reader on the file, closed at the end of the scope.
class Reader {
public:
    Reader(const ZvWideChar* path, uint16_t channels, uint32_t rate, uint16_t bits) {
        if (path == nullptr || KtAudioOpenW(path, channels, rate, bits, &handle_) != 1) handle_ = nullptr;
    }
    ~Reader() {
        if (handle_ != nullptr) KtAudioClose(handle_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    void* get() const { return handle_; }

private:
    void* handle_ = nullptr;
};

// Everything raw access hands out, from the start.
std::vector<uint8_t> RawBytes(void* reader) {
    std::vector<uint8_t> bytes, buffer(kMaxRequest);
    uint32_t got = 0, timeMs = 0;
    while (bytes.size() < kMaxOutput &&
           KtAudioGetRawData(reader, buffer.data(), kMaxRequest, &got, &timeMs) == 1 && got > 0) {
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return bytes;
}

// The whole reading in requests of `request` bytes; false past the cap.
bool ReadWhole(void* reader, uint32_t request, std::vector<uint8_t>* out) {
    std::vector<uint8_t> buffer(request);
    uint32_t got = 0;
    while (KtAudioReadData(reader, buffer.data(), request, &got) == 1 && got > 0) {
        out->insert(out->end(), buffer.begin(), buffer.begin() + got);
        if (out->size() > kMaxOutput) return false;
    }
    return true;
}

// One call over all the bytes, then calls without source data until the
// stages hold nothing more; false past the cap.
bool DecodeRaw(const WAVEFORMATEX* format, const std::vector<uint8_t>& bytes, uint16_t channels, uint32_t rate,
               uint16_t bits, std::vector<uint8_t>* out) {
    void* decoder = nullptr;
    if (KtAudioDecRawDataOpen(format, channels, rate, bits, &decoder) != 1) return false;
    const uint8_t none = 0;
    const uint8_t* src = bytes.empty() ? &none : bytes.data();
    uint32_t length = static_cast<uint32_t>(bytes.size());
    bool complete = true;
    for (bool first = true;; first = false) {
        const uint32_t room = KtAudioSrcSizeToDstSize(decoder, length);
        if (room == 0 || out->size() + room > 2 * kMaxOutput) {
            complete = false;
            break;
        }
        std::vector<uint8_t> dst(room);
        uint32_t used = 0, produced = 0;
        KtAudioDecRawData(decoder, src, length, &used, dst.data(), room, &produced);
        if (used != length) __builtin_trap();  // a destination of the estimate takes every source byte
        out->insert(out->end(), dst.begin(), dst.begin() + produced);
        if (!first && produced == 0) break;
        length = 0;
    }
    KtAudioDecRawDataClose(decoder);
    return complete;
}

constexpr uint16_t kTagMpegLayer3 = 0x55;
constexpr uint16_t kTagAac = 0x4147;

// A seek to `share` / 255 of the duration at the recording's own format,
// then a reading to the end: the tail of the whole reading.
void CheckSeek(const ZvWideChar* path, const WAVEFORMATEX& source, uint32_t request, uint8_t share) {
    Reader reader(path, source.nChannels, source.nSamplesPerSec, 16);
    if (reader.get() == nullptr) return;  // no output at that format
    std::vector<uint8_t> whole, tail;
    if (!ReadWhole(reader.get(), request, &whole)) return;
    const int32_t duration = KtAudioGetDuration(reader.get());
    if (duration <= 0) return;
    const int32_t t = static_cast<int32_t>(int64_t{duration} * share / 255);
    if (KtAudioSeekToTime(reader.get(), t) != 1) __builtin_trap();  // a time within the duration
    if (KtAudioGetTime(reader.get()) > static_cast<uint32_t>(t)) __builtin_trap();
    if (!ReadWhole(reader.get(), request, &tail)) return;
    if (source.wFormatTag == kTagMpegLayer3 || source.wFormatTag == kTagAac) return;
    if (tail.size() > whole.size() || !std::equal(tail.begin(), tail.end(), whole.end() - tail.size())) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const zv::fuzz::ReaderOutput output = zv::fuzz::TakeReaderOutput(input);
    const uint16_t channels = output.channels, bits = output.bits;
    const uint32_t rate = output.rate;
    const uint32_t request = input.TakeInRange<uint32_t>(4, kMaxRequest);
    const uint8_t share = input.Take<uint8_t>();
    zv::fuzz::MemoryFile file(input.rest(), input.remaining());

    Reader raw(file.path(), channels, rate, bits);
    if (raw.get() == nullptr) return 0;
    WAVEFORMATEX* format = nullptr;
    uint32_t formatSize = 0;
    if (KtAudioGetRawDataFormat(raw.get(), &format, &formatSize) != 1) return 0;
    const std::vector<uint8_t> bytes = RawBytes(raw.get());

    Reader reader(file.path(), channels, rate, bits);
    if (reader.get() == nullptr) __builtin_trap();  // the same file opened once already
    std::vector<uint8_t> read, decoded;
    if (!ReadWhole(reader.get(), request, &read)) return 0;
    if (!DecodeRaw(format, bytes, channels, rate, bits, &decoded)) return 0;
    if (read != decoded) __builtin_trap();
    CheckSeek(file.path(), *format, request, share);
    return 0;
}
