/*
 * Runs the second stage of a reader, from the decoded PCM that ReadPcm delivers to the caller's
 * output format. When both formats agree, ReadData passes ReadPcm straight through; otherwise it
 * loops, with RefillPending filling pending_ and output_ converting from it. At the end of the
 * audio sourceEnded_ is set first, then outputFlushed_ once the converter yields nothing more. A
 * seek has to go through RestartOutput, or PCM of the old position would still come out.
 */
#include "file/wave_file.h"

#include <algorithm>

#include "core/format_tags.h"

namespace zv::file {

namespace {

// Decoded bytes the second stage takes per step: bounded, whatever the
// caller asks for.
constexpr uint32_t kPieceBytes = 64 * 1024;

WAVEFORMATEX PcmFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    WAVEFORMATEX f{};
    f.wFormatTag = core::kTagPcm;
    f.nChannels = channels;
    f.nSamplesPerSec = samplesPerSec;
    f.wBitsPerSample = bitsPerSample;
    f.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    // The product is formed in 64 bits so it cannot wrap before the division; 2 channels at 44100
    // Hz and 16 bits give 176400.
    f.nAvgBytesPerSec = static_cast<uint32_t>(uint64_t{channels} * samplesPerSec * bitsPerSample / 8);
    return f;
}

}  // namespace

CWaveFile::CWaveFile() = default;

// A derived reader is already gone here, so its Close cannot be reached; only the common stage is
// released.
CWaveFile::~CWaveFile() { CloseOutputStream(); }

void CWaveFile::SetFormats(uint16_t sourceChannels, uint32_t sourceRate, uint16_t channels, uint32_t samplesPerSec,
                           uint16_t bitsPerSample) {
    decodedFormat_ = PcmFormat(sourceChannels, sourceRate, 16);
    outputFormat_ = PcmFormat(channels, samplesPerSec, bitsPerSample);
}

void CWaveFile::CloseOutputStream() {
    output_.CloseStream();
    RestartOutput();
}

void CWaveFile::RestartOutput() {
    output_.Restart();
    pending_.clear();
    pendingTaken_ = 0;
    sourceEnded_ = false;
    outputFlushed_ = false;
    deliveredFrames_ = 0;
}

// The caller asked for the decoded format itself: the second stage would
// only copy.
bool CWaveFile::OutputIsDecoded() const {
    return outputFormat_.nChannels == decodedFormat_.nChannels &&
           outputFormat_.nSamplesPerSec == decodedFormat_.nSamplesPerSec &&
           outputFormat_.wBitsPerSample == decodedFormat_.wBitsPerSample;
}

// Called only when pending_ is used up, since it overwrites it. True means the attempt was made,
// even if no bytes came.
bool CWaveFile::RefillPending(uint32_t outputBytes) {
    const uint32_t align = std::max<uint32_t>(decodedFormat_.nBlockAlign, 1);
    uint32_t want = std::min(outputBytes, kPieceBytes);
    if (!output_.SourceSizeFor(&want)) return false;
    // Whole decoded frames, at least one: a request of 0 bytes would read nothing and pass for the
    // end of the audio. With 6-byte frames the upper bound is 65532.
    want = std::clamp(want / align * align, align, kPieceBytes / align * align);
    pending_.resize(want);
    uint32_t got = 0;
    if (!ReadPcm(pending_.data(), want, &got)) got = 0;
    pending_.resize(got);
    pendingTaken_ = 0;
    if (got == 0 && PcmEnded()) sourceEnded_ = true;
    return true;
}

bool CWaveFile::ReadData(uint8_t* buffer, uint32_t size, uint32_t* bytes) {
    *bytes = 0;
    if (buffer == nullptr || !output_.IsOpen()) return false;
    const uint32_t align = std::max<uint32_t>(outputFormat_.nBlockAlign, 1);
    // A partial output frame is never asked for: with 4-byte frames, 10 bytes become 8.
    size = size / align * align;
    if (OutputIsDecoded()) {
        const bool read = ReadPcm(buffer, size, bytes) && *bytes > 0;
        deliveredFrames_ += *bytes / align;
        if (!read && PcmEnded()) outputFlushed_ = true;
        return read;
    }
    uint32_t done = 0;
    while (done < size && !outputFlushed_) {
        if (pendingTaken_ == pending_.size() && !sourceEnded_ && !RefillPending(size - done)) break;
        // Taken after the refill, so the refill that finds the end already flushes in this pass.
        const bool end = sourceEnded_;
        uint32_t used = 0, produced = 0;
        const uint8_t* src = pending_.data() + pendingTaken_;
        if (!output_.Convert(src, static_cast<uint32_t>(pending_.size() - pendingTaken_), &used, buffer + done,
                             size - done, &produced, end)) {
            break;
        }
        pendingTaken_ += used;
        done += produced;
        if (end && produced == 0) outputFlushed_ = true;
        // No progress and no end: the source has nothing at hand now, and looping on would spin.
        if (!end && used == 0 && produced == 0) break;
    }
    *bytes = done;
    deliveredFrames_ += done / align;
    return done > 0;
}

}  // namespace zv::file
