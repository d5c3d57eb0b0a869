// Recording reader and raw-data decoding exports: argument checks, then one
// reader operation each. Opening tries the WAV reader, then, unless the file
// is a RIFF "WAVE" file of another format than MPEG audio, the MPEG reader
// with the start time the WAV reader's header pass found. Nothing thrown
// inside leaves an export: a reader or decoder that throws while it opens is
// destroyed and refused, and any other call that throws gives its failure
// result.
#include <algorithm>
#include <memory>
#include <string>

#include "api/no_throw.h"
#include "file/acm_file.h"
#include "file/mpa_file.h"
#include "file/wave_file.h"
#include "platform/ansi_path.h"
#include "zidovave/zidovave.h"

using zv::api::NoThrow;
using zv::file::CAcmFile;
using zv::file::CMpaFile;
using zv::file::CWaveFile;

namespace {

// The cast checks nothing, so the exports test the handle for null before they come here.
CWaveFile* AsReader(void* handle) { return static_cast<CWaveFile*>(handle); }

// The readers tried after the WAV reader, each given the start time found
// so far (the "KTTZ" record is not carried over).
std::unique_ptr<CWaveFile> OpenOtherReader(const char16_t* path, uint16_t channels, uint32_t samplesPerSec,
                                           uint16_t bitsPerSample, const SYSTEMTIME& startTime) {
    // Held by a unique_ptr, so a reader whose Open fails or throws is destroyed on the way out.
    auto mpa = std::make_unique<CMpaFile>();
    mpa->SetStartTime(startTime);
    if (mpa->Open(path, channels, samplesPerSec, bitsPerSample)) return mpa;
    return nullptr;
}

// Returns the reader that accepted the file, or null when none did; the caller then owns it.
std::unique_ptr<CWaveFile> OpenReader(const char16_t* path, uint16_t channels, uint32_t samplesPerSec,
                                      uint16_t bitsPerSample) {
    auto wav = std::make_unique<CAcmFile>();
    if (wav->Open(path, channels, samplesPerSec, bitsPerSample)) return wav;
    // Asked only after the WAV reader's Open has failed, as the answer depends on what that
    // attempt found in the file.
    if (!wav->OthersMayTry()) return nullptr;
    // Taken as a copy, because the next line destroys the object it comes from.
    const SYSTEMTIME startTime = wav->StartTime();
    // The WAV reader is gone before the MPEG reader opens the same path, so the two never exist
    // side by side.
    wav.reset();
    return OpenOtherReader(path, channels, samplesPerSec, bitsPerSample, startTime);
}

// `raw` picks the closing call that matches how the object was opened: true for decoders from
// KtAudioDecRawDataOpen, false for file readers. The object is deleted even when closing returns
// false, so a result of 0 does not mean that the handle can be used or closed again.
int32_t CloseAndDestroy(CWaveFile* reader, bool raw) {
    const bool closed = raw ? reader->DecRawDataClose() : reader->Close();
    delete reader;
    return closed ? 1 : 0;
}

}  // namespace

extern "C" {

int32_t KtAudioOpenW(const ZvWideChar* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                     void** reader) {
    // On this and every other failure `*reader` is left untouched, so a caller that tests the
    // handle must set it to null beforehand, as Reader::Open does.
    if (path == nullptr || reader == nullptr) return 0;
    return NoThrow(0, [&] {
        // The system's wide characters are UTF-16 code units, taken over one by one.
        const std::u16string units(path, path + std::char_traits<ZvWideChar>::length(path));
        // `units` must outlive this call, since OpenReader gets only a pointer into it.
        std::unique_ptr<CWaveFile> opened = OpenReader(units.c_str(), channels, samplesPerSec, bitsPerSample);
        if (!opened) return 0;
        *reader = opened.release();
        return 1;
    });
}

int32_t KtAudioOpenA(const char* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                     void** reader) {
    // An empty path is refused here, before any conversion.
    if (path == nullptr || path[0] == 0 || reader == nullptr) return 0;
    return NoThrow(0, [&] {
        std::u16string wide;
        // A path that cannot be converted gives the same 0 as a file that no reader accepts.
        if (!zv::platform::AnsiPathToUtf16(path, &wide)) return 0;
        std::unique_ptr<CWaveFile> opened = OpenReader(wide.c_str(), channels, samplesPerSec, bitsPerSample);
        if (!opened) return 0;
        *reader = opened.release();
        return 1;
    });
}

int32_t KtAudioClose(void* reader) {
    // Ownership given out by the open exports ends here; the handle must not be used afterwards.
    return reader == nullptr ? 0 : NoThrow(0, [&] { return CloseAndDestroy(AsReader(reader), false); });
}

int32_t KtAudioGetDuration(void* reader) {
    // A null handle and a throw both give 0, not the negative value that Reader::FramesLeft takes
    // as an unknown duration.
    return reader == nullptr ? 0 : NoThrow(0, [&] { return AsReader(reader)->Duration(); });
}

uint32_t KtAudioGetTime(void* reader) {
    // 0 is also a valid position, so this result alone does not reveal a failure.
    return reader == nullptr ? 0 : NoThrow(0u, [&] { return AsReader(reader)->GetTime(); });
}

int32_t KtAudioSeekToTime(void* reader, int32_t timeMs) {
    // && binds tighter than ?:, so a null handle skips the seek and yields 0.
    return reader != nullptr && NoThrow(false, [&] { return AsReader(reader)->SeekToTime(timeMs); }) ? 1 : 0;
}

int32_t KtAudioReadData(void* reader, uint8_t* buffer, uint32_t size, uint32_t* bytes) {
    // `*bytes` is not cleared here on failure; ReadPcm starts it at 0 and ignores it unless the
    // result is 1.
    if (reader == nullptr || buffer == nullptr || bytes == nullptr) return 0;
    return NoThrow(false, [&] { return AsReader(reader)->ReadData(buffer, size, bytes); }) ? 1 : 0;
}

int32_t KtAudioGetFileStartTime(void* reader, SYSTEMTIME* startTime) {
    if (reader == nullptr || startTime == nullptr) return 0;
    return NoThrow(0, [&] {
        *startTime = AsReader(reader)->StartTime();
        // The time is written out before this test, so the caller's struct is overwritten even
        // when the result is 0. A year of 0 marks a recording without a start time.
        return startTime->wYear != 0 ? 1 : 0;
    });
}

int32_t KtAudioGetKTTZInfo(void* reader, uint8_t* record) {
    if (reader == nullptr || record == nullptr) return 0;
    return NoThrow(0, [&] {
        const auto& kttz = AsReader(reader)->KttzRecord();
        // Copies the whole record whatever its validity, so the buffer must have room for all of
        // it; Reader::Kttz passes KTTZ_RECORD_SIZE bytes. Only the result tells whether the
        // content counts.
        std::copy(kttz.begin(), kttz.end(), record);
        return AsReader(reader)->KttzValid() ? 1 : 0;
    });
}

int32_t KtAudioGetRawDataFormat(void* reader, WAVEFORMATEX** format, uint32_t* size) {
    if (reader == nullptr || format == nullptr || size == nullptr) return 0;
    // The Python Reader does not rely on a result of 1 alone: it also wants a non-null format and
    // a size of at least 16.
    return NoThrow(false, [&] { return AsReader(reader)->GetRawDataFormat(format, size); }) ? 1 : 0;
}

int32_t KtAudioGetRawData(void* reader, uint8_t* buffer, uint32_t size, uint32_t* bytes, uint32_t* timeMs) {
    // `timeMs` is required even from callers with no use for it, which is why Reader::RawData
    // passes a local variable.
    if (reader == nullptr || buffer == nullptr || bytes == nullptr || timeMs == nullptr) return 0;
    return NoThrow(false, [&] { return AsReader(reader)->GetRawData(buffer, size, bytes, timeMs); }) ? 1 : 0;
}

int32_t KtAudioDecRawDataOpen(const WAVEFORMATEX* source, uint16_t channels, uint32_t samplesPerSec,
                              uint16_t bitsPerSample, void** decoder) {
    if (source == nullptr || decoder == nullptr) return 0;
    return NoThrow(0, [&] {
        // Raw data is decoded by this one class; unlike opening a file, there is no second reader
        // to fall back on.
        auto reader = std::make_unique<CAcmFile>();
        if (!reader->DecRawDataOpen(source, channels, samplesPerSec, bitsPerSample)) return 0;
        *decoder = reader.release();
        return 1;
    });
}

uint32_t KtAudioSrcSizeToDstSize(void* decoder, uint32_t srcBytes) {
    // 0 is returned for a null decoder and for a throw, so a caller sizing a buffer should not
    // take it as a usable size.
    return decoder == nullptr ? 0 : NoThrow(0u, [&] { return AsReader(decoder)->SrcSizeToDstSize(srcBytes); });
}

int32_t KtAudioDecRawData(void* decoder, const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst,
                          uint32_t dstLength, uint32_t* dstUsed) {
    // All five pointers are needed, even when a length is 0. Source and destination have separate
    // counts of what was used.
    if (decoder == nullptr || src == nullptr || dst == nullptr || srcUsed == nullptr || dstUsed == nullptr) return 0;
    return NoThrow(0, [&] { return AsReader(decoder)->DecRawData(src, srcLength, srcUsed, dst, dstLength, dstUsed) ? 1 : 0; });
}

int32_t KtAudioDecRawDataClose(void* decoder) {
    // Passing true selects DecRawDataClose, the counterpart of the DecRawDataOpen call that set
    // the decoder up.
    return decoder == nullptr ? 0 : NoThrow(0, [&] { return CloseAndDestroy(AsReader(decoder), true); });
}

}  // extern "C"
