// The recording reader model. A reader decodes its source in two stages:
// its own first stage turns the source into 16-bit PCM at the source's rate
// and channel count (the decoded format, delivered by ReadPcm), and the
// common second stage converts that into the PCM the caller asked for (the
// output format). Both stages carry their state from call to call and
// restart only at open and at a seek, so the bytes a caller reads do not
// depend on the sizes it reads them in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "file/acm_stream.h"
#include "zidovave/zidovave.h"

namespace zv::file {

constexpr uint32_t kKttzSize = KTTZ_RECORD_SIZE;

class CWaveFile {
public:
    CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Reads what the reader needs from the open source; sets the decoded
    // format from the source, the output format from the arguments, the data
    // size and the duration.
    virtual bool ReadHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) = 0;
    // Up to size bytes of decoded-format PCM from the position on; *bytes the
    // running total. False when nothing came (the end of the audio).
    virtual bool ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) = 0;
    virtual ~CWaveFile();
    // Opens the source and both stages, position 0; a failed open holds nothing.
    virtual bool Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) = 0;
    // Releases source, buffers and streams; safe to repeat.
    virtual bool Close() = 0;
    virtual bool GetRawDataFormat(WAVEFORMATEX** format, uint32_t* size) = 0;
    virtual bool GetRawData(uint8_t* buffer, uint32_t size, uint32_t* bytes, uint32_t* timeMs) = 0;
    virtual bool DecRawDataOpen(const WAVEFORMATEX* source, uint16_t channels, uint32_t samplesPerSec,
                                uint16_t bitsPerSample) = 0;
    virtual uint32_t SrcSizeToDstSize(uint32_t srcBytes) = 0;
    virtual bool DecRawData(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst,
                            uint32_t dstLength, uint32_t* dstUsed) = 0;
    virtual bool DecRawDataClose() = 0;
    // Position in milliseconds; 0 when closed.
    virtual uint32_t GetTime() = 0;
    // False, changing nothing, for a time below 0 or above the duration.
    virtual bool SeekToTime(int32_t timeMs) = 0;

    // Up to size bytes of output-format PCM (whole sample frames); false with
    // *bytes 0 at the end of the audio.
    bool ReadData(uint8_t* buffer, uint32_t size, uint32_t* bytes);

    int32_t Duration() const { return duration_; }
    const SYSTEMTIME& StartTime() const { return startTime_; }
    void SetStartTime(const SYSTEMTIME& startTime) { startTime_ = startTime; }
    const std::array<uint8_t, kKttzSize>& KttzRecord() const { return kttz_; }
    bool KttzValid() const { return kttzValid_; }

protected:
    // The decoded format from the source's channels and rate, the output
    // format from the caller's values.
    void SetFormats(uint16_t sourceChannels, uint32_t sourceRate, uint16_t channels, uint32_t samplesPerSec,
                    uint16_t bitsPerSample);
    bool OpenOutputStream() { return output_.OpenStream(decodedFormat_, outputFormat_); }
    void CloseOutputStream();
    // The second stage starts afresh: at open and at every seek.
    void RestartOutput();
    // Output sample frames handed to the caller since the last restart.
    uint64_t DeliveredFrames() const { return deliveredFrames_; }
    // Whether ReadPcm delivering nothing means the end of the audio, not
    // only that the source has nothing at hand now.
    virtual bool PcmEnded() const { return true; }
    // The audio ended and the second stage has handed out all it held.
    bool OutputDrained() const { return outputFlushed_; }
    // Decoded PCM that the second stage has not taken yet.
    size_t PendingBytes() const { return pending_.size() - pendingTaken_; }

    WAVEFORMATEX decodedFormat_{};
    WAVEFORMATEX outputFormat_{};
    uint64_t dataSize_ = 0;
    int32_t duration_ = 0;
    std::array<uint8_t, kKttzSize> kttz_{};
    bool kttzValid_ = false;
    SYSTEMTIME startTime_{};
    CAcmStream output_;

private:
    bool OutputIsDecoded() const;
    bool RefillPending(uint32_t outputBytes);

    std::vector<uint8_t> pending_;  // decoded PCM the second stage has not taken yet
    size_t pendingTaken_ = 0;
    bool sourceEnded_ = false;      // ReadPcm has nothing more
    bool outputFlushed_ = false;    // the second stage has handed out its tail
    uint64_t deliveredFrames_ = 0;
};

}  // namespace zv::file
