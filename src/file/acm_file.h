// RIFF "WAVE" recording reader, and decoder of caller-supplied raw data.
// The first stage decodes whatever the "fmt " chunk declares into 16-bit
// PCM through the reading loop (file/decode_loop.h), which pulls the
// format's source units (file/source_units.h): sample frames, blocks,
// G.726 code groups, or frames through an index of them (AAC in ADTS
// frames, MPEG audio). The first "LIST" chunk may carry the recording's
// start time ("ORN ", 16 bytes) and its "KTTZ" record.
#pragma once

#include <cstdint>
#include <vector>

#include "file/block_list.h"
#include "file/decode_loop.h"
#include "file/source_units.h"
#include "file/wav_mpeg_frames.h"
#include "file/wave_file.h"
#include "platform/riff_file.h"

namespace zv::file {

class CAcmFile final : public CWaveFile, private IUnitSource {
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
    // Memory the decoder-state checkpoints of the seeks hold.
    size_t CheckpointBytes() const { return loop_.CheckpointBytes(); }

protected:
    bool PcmEnded() const override;

private:
    class RawInput;

    const WAVEFORMATEX& Stream() const { return *reinterpret_cast<const WAVEFORMATEX*>(streamRecord_.data()); }
    void ReadPrivateRecords();
    bool FindPrivateChunk(const char* id, platform::ChunkInfo* chunk);
    bool ReadFormat(const platform::ChunkInfo& fmt);
    bool SetSourceFormat(const WAVEFORMATEX& fixed, const uint8_t* extra, uint16_t extraSize);
    bool IndexAdtsFrames();
    bool IndexMpegFrames();
    void ReleaseSource();
    void Rewind();
    void GoToEnd();
    void SeekMpeg(uint64_t sample);
    DataReader Data();
    uint32_t Pull(uint8_t* buffer, uint32_t room, uint64_t units, uint64_t* first, uint64_t* pulled) override;
    bool Exhausted() const override { return true; }
    uint32_t ReadFrames(uint8_t* buffer, uint32_t size, const BlockEntry** first);
    bool ReadAt(int64_t offset, uint8_t* buffer, uint32_t count, uint32_t* got);
    uint64_t SamplesIn(uint64_t bytes) const;
    uint64_t TotalSamples() const;
    int32_t MsAtSample(uint64_t sample) const;

    platform::RiffFile file_;
    platform::ChunkInfo riff_;
    platform::ChunkInfo data_;
    std::vector<uint8_t> sourceFormat_; // the file's or caller's own record, 18 + extra bytes
    std::vector<uint8_t> streamRecord_; // what the first stage decodes (extensible records as their sub-format)
    SourceUnits units_;
    uint32_t byteRate_ = 0;             // MPEG audio: the record's, else the first frame's bit rate
    bool othersMayTry_ = true;
    CBlockList blocks_;                 // AAC frames
    CWavMpegFrames mpegFrames_;         // MPEG audio frames
    CDecodeLoop loop_;
    uint64_t cursor_ = 0;               // next data byte pulled (not AAC: its index's current frame)
    uint64_t landing_ = 0;              // sample the last seek landed on
    RawInput* rawInput_ = nullptr;      // the caller's data during DecRawData
};

}  // namespace zv::file
