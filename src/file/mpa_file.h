// The MPEG audio file reader: a decoding context delivers the stream's
// 16-bit PCM, the common output stage converts it to the caller's format.
#pragma once

#include <cstdint>

#include "file/wave_file.h"

namespace zv::file {

class CMpaContext;

class CMpaFile final : public CWaveFile {
public:
    CMpaFile() = default;
    ~CMpaFile() override;

    bool ReadHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) override;
    bool ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) override;
    bool Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) override;
    bool Close() override;
    // No raw data access for MPEG audio.
    bool GetRawDataFormat(WAVEFORMATEX** format, uint32_t* size) override;
    bool GetRawData(uint8_t* buffer, uint32_t size, uint32_t* bytes, uint32_t* timeMs) override;
    bool DecRawDataOpen(const WAVEFORMATEX* source, uint16_t channels, uint32_t samplesPerSec,
                        uint16_t bitsPerSample) override;
    uint32_t SrcSizeToDstSize(uint32_t srcBytes) override;
    bool DecRawData(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst, uint32_t dstLength,
                    uint32_t* dstUsed) override;
    bool DecRawDataClose() override;
    uint32_t GetTime() override;
    bool SeekToTime(int32_t timeMs) override;

private:
    CMpaContext* context_ = nullptr;
    int32_t landingMs_ = 0;  // where the last seek landed
};

}  // namespace zv::file
