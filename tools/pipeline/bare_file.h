// Coded audio stored without a container that the library's readers take:
// ADTS frames of AAC (as `encode --adts` writes them), AMR and AMR-WB storage
// files (RFC 4867, 5) and bare G.726 code words, whose bit rate the user
// gives. The tool decodes them through the codec objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format_record.h"
#include "pcm_shape.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

class InputFile;

class BareFile {
public:
    enum class Kind { kAdts, kAmrNarrowBand, kAmrWideBand, kG726 };

    // An ADTS, AMR or AMR-WB file; nothing for any other.
    static std::optional<BareFile> Recognise(InputFile& file, const std::string& path);
    // G.726 code words of a file named *.g726, at `bitRate` (16000, 24000,
    // 32000 or 40000; ToolError for another); nothing for another name.
    static std::optional<BareFile> G726(InputFile& file, const std::string& path, uint32_t bitRate);

    Kind kind() const { return kind_; }
    AudioCodecType codec() const;
    // The record the codec opens with as its source.
    FormatRecord CodedFormat() const;
    // The PCM the codec delivers: the stream's own rate and channels, 16-bit.
    const PcmShape& shape() const { return shape_; }
    uint64_t dataOffset() const { return dataOffset_; }
    uint64_t dataBytes() const { return dataBytes_; }
    // Frames of ADTS or AMR; code words of G.726.
    uint64_t frames() const { return frames_; }
    uint32_t bitRate() const { return bitRate_; }
    int32_t DurationMs() const;
    // "ADTS", "AMR", "AMR-WB", "G.726"
    std::string Container() const;
    // "AAC-LC", "AMR-NB", "AMR-WB", "G.726 32 kbit/s"
    std::string Name() const;

private:
    BareFile(Kind kind, uint64_t dataOffset, uint64_t dataBytes, PcmShape shape)
        : kind_(kind), dataOffset_(dataOffset), dataBytes_(dataBytes), shape_(shape) {}
    static std::optional<BareFile> Adts(InputFile& file, const std::string& path);
    static BareFile Amr(InputFile& file, Kind kind, uint64_t magicBytes);

    Kind kind_;
    uint64_t dataOffset_;
    uint64_t dataBytes_;
    PcmShape shape_;
    uint64_t frames_ = 0;
    uint64_t samples_ = 0;  // per channel
    uint32_t bitRate_ = 0;
};

}  // namespace zv::tool
