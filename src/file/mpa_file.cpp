/*
 * Reads an MPEG audio file by pulling 16-bit PCM from a decoding context, which the base class
 * converts to the caller's format. Open probes one frame, rewinds, and sets the formats before the
 * output stage opens on them; later reads reach ReadPcm through the base's ReadData. A null
 * context means closed. The reported time joins the last landing time with the frames delivered
 * since, so the two are reset together.
 */
#include "file/mpa_file.h"

#include <algorithm>
#include <limits>

#include "file/mpa_decoding.h"

namespace zv::file {

CMpaFile::~CMpaFile() { Close(); }

bool CMpaFile::Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    if (path == nullptr) return false;
    if (MpaOpenFileW(&context_, path, 1) != MPA_OK) {
        context_ = nullptr;
        return false;
    }
    // The first seek runs the start-up; the probe counts one frame without
    // decoding it; the second seek goes back to the first frame.
    MpaSeekToTime(context_, 0);
    int32_t probed = 0;
    if (MpaDecodeCount(context_, &probed) != MPA_OK) {
        Close();
        return false;
    }
    MpaSeekToTime(context_, 0);
    // Must follow the probe: until a frame was taken the context reports an all-zero format, and
    // the decoded format would have no channels or rate.
    ReadHeader(channels, samplesPerSec, bitsPerSample);
    if (!OpenOutputStream()) {
        Close();
        return false;
    }
    RestartOutput();
    landingMs_ = 0;
    return true;
}

bool CMpaFile::ReadHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    dataSize_ = 0;
    int32_t duration = -1;
    if (MpaGetDuration(context_, &duration) != MPA_OK) duration = -1;
    duration_ = duration;
    MpaOutputFormat format;
    MpaGetOutputFormat(context_, &format);
    SetFormats(static_cast<uint16_t>(format.channels), static_cast<uint32_t>(format.samplesPerSec), channels,
               samplesPerSec, bitsPerSample);
    return true;
}

bool CMpaFile::ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) {
    *bytes = 0;
    if (context_ == nullptr || buffer == nullptr) return false;
    while (*bytes < size) {
        // MpaDecode takes a signed size, so a larger request is split over several calls.
        const auto want = static_cast<int32_t>(std::min<uint32_t>(size - *bytes, std::numeric_limits<int32_t>::max()));
        int32_t got = 0;
        // Bytes gathered before an end or an error still count as success; only a call that got
        // none returns false.
        if (MpaDecode(context_, buffer + *bytes, want, &got) != MPA_OK || got <= 0) break;
        *bytes += static_cast<uint32_t>(got);
    }
    return *bytes > 0;
}

bool CMpaFile::Close() {
    if (context_ != nullptr) {
        MpaClose(context_);
        context_ = nullptr;
    }
    CloseOutputStream();
    return true;
}

// These refusals leave the caller's output arguments untouched.
bool CMpaFile::GetRawDataFormat(WAVEFORMATEX**, uint32_t*) { return false; }
bool CMpaFile::GetRawData(uint8_t*, uint32_t, uint32_t*, uint32_t*) { return false; }
bool CMpaFile::DecRawDataOpen(const WAVEFORMATEX*, uint16_t, uint32_t, uint16_t) { return false; }
uint32_t CMpaFile::SrcSizeToDstSize(uint32_t) { return 0; }
bool CMpaFile::DecRawData(const uint8_t*, uint32_t, uint32_t*, uint8_t*, uint32_t, uint32_t*) { return false; }
bool CMpaFile::DecRawDataClose() { return false; }

// The time of the audio handed to the caller: where the last seek landed,
// plus the output frames delivered since (the context's own time runs ahead
// by what the output stage still holds).
uint32_t CMpaFile::GetTime() {
    if (context_ == nullptr) return 0;
    const uint32_t rate = outputFormat_.nSamplesPerSec;  // packed: no reference to it
    const uint32_t outRate = std::max<uint32_t>(rate, 1);
    // A landing at 2000 ms and 22050 frames delivered at 44100 Hz give 2000 + 500 = 2500 ms.
    const uint64_t time = static_cast<uint64_t>(landingMs_) + DeliveredFrames() * 1000 / outRate;
    // Without a known duration the 32-bit maximum is the limit, so the cast below cannot wrap.
    const uint64_t end = duration_ >= 0 ? static_cast<uint64_t>(duration_) : std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::min(time, end));
}

bool CMpaFile::SeekToTime(int32_t timeMs) {
    if (context_ == nullptr || timeMs < 0 || timeMs > duration_) return false;
    if (MpaSeekToTime(context_, timeMs) != MPA_OK) return false;
    // Drops PCM converted from the old position and zeroes the delivered frames, which now count
    // from the new landing. A failed seek returns before this and keeps both.
    RestartOutput();
    int32_t landed = 0;
    landingMs_ = MpaGetTime(context_, &landed) == MPA_OK ? landed : timeMs;
    return true;
}

}  // namespace zv::file
