// RIFF "WAVE" recording reader, and decoder of caller-supplied raw data.
// The first stage decodes whatever the "fmt " chunk declares into 16-bit
// PCM through a conversion stream; AAC in ADTS frames gets an index of its
// frames, which makes seeking frame-exact. The first "LIST" chunk may carry
// the recording's start time ("ORN ", 16 bytes) and its "KTTZ" record.
#pragma once

#include <cstdint>
#include <vector>

#include "file/acm_stream.h"
#include "file/block_list.h"
#include "file/wave_file.h"
#include "platform/riff_file.h"

namespace zv::file {

class CAcmFile final : public CWaveFile {
public:
    CAcmFile() = default;
    ~CAcmFile() override;

    bool ReadHeader(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) override;
    bool ReadPcm(uint8_t* buffer, uint32_t size, uint32_t* bytes) override;
    bool Open(const char16_t* path, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) override;
    bool Close() override;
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

    uint64_t DataSize() const { return dataSize_; }
    // After a failed Open: whether another reader may take the file. Not a
    // RIFF "WAVE" file whose format is other than MPEG audio: that one is
    // this reader's to read or refuse.
    bool OthersMayTry() const { return othersMayTry_; }

private:
    const WAVEFORMATEX& Stream() const { return *reinterpret_cast<const WAVEFORMATEX*>(streamRecord_.data()); }
    void ReadPrivateRecords();
    bool FindPrivateChunk(const char* id, platform::ChunkInfo* chunk);
    bool ReadFormat(const platform::ChunkInfo& fmt);
    bool SetSourceFormat(const WAVEFORMATEX& fixed, const uint8_t* extra, uint16_t extraSize);
    bool DeriveByteRate();
    bool DeriveMpegByteRate();
    bool BuildFrameIndex();
    bool OpenStages();
    bool AllocateBuffers();
    void ReleaseSource();
    void Rewind();
    void GoToEnd();
    bool DeliveryStep(uint8_t* dst, uint32_t request, uint32_t* count);
    void Refill();
    uint32_t ReadRaw();
    uint32_t ReadFrames(uint8_t* buffer, uint32_t size, const BlockEntry** first);
    bool ReadAt(int64_t offset, uint8_t* buffer, uint32_t count, uint32_t* got);
    bool blockIndexed() const;
    uint32_t SamplesPerBlock() const;
    uint64_t SamplesIn(uint64_t bytes) const;
    int32_t MsAtSample(uint64_t sample) const;
    uint32_t SeekAlign() const;
    bool SeekOrdinary(int32_t timeMs);

    platform::RiffFile file_;
    platform::ChunkInfo riff_;
    platform::ChunkInfo data_;
    uint64_t bytesRead_ = 0;            // data bytes taken from the file
    std::vector<uint8_t> sourceFormat_; // the file's or caller's own record, 18 + extra bytes
    std::vector<uint8_t> streamRecord_; // what the first stage decodes (extensible records as their sub-format)
    uint32_t byteRate_ = 0;             // source bytes per second, from the block layout where known
    bool othersMayTry_ = true;
    CAcmStream source_;
    CBlockList blocks_;

    std::vector<uint8_t> raw_;
    uint32_t rawPos_ = 0, rawLen_ = 0;
    std::vector<uint8_t> decoded_;
    uint32_t decodedValid_ = 0, decodedTaken_ = 0;
    bool fileEnded_ = false;      // no more source bytes
    bool sourceFlushed_ = false;  // the first stage has handed out its tail
    uint64_t skipBytes_ = 0;      // decoded bytes before the sample a seek found

    // Where the last seek left the audio: ordinary files in milliseconds,
    // block-indexed files in samples per channel.
    int64_t seekTimeMs_ = 0;
    uint64_t seekSample_ = 0;
};

}  // namespace zv::file
