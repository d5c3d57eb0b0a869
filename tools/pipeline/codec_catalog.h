// The codecs the tool encodes with, by the names users type, and the format
// record each writes into a WAV file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format_record.h"
#include "pcm_shape.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

struct CodecSpec {
    const char* name;
    AudioCodecType type;
    uint16_t tag;
    uint16_t codeBits;  // bits per code word; 0 where it does not apply
    const char* title;  // as the demo table shows it
};

// Every codec the tool offers, in the order the demo table lists them.
const std::vector<CodecSpec>& Codecs();
// Null when there is no codec of that name.
const CodecSpec* FindCodec(const std::string& name);
// "pcm, ima, ..." for usage texts.
std::string CodecNames();

// The PCM the codec takes, given the shape of the input recording and the
// rate and channels asked (none: the recording's where the codec allows).
// Throws UsageError for a rate or channel count the codec does not take.
PcmShape CodecInputShape(const CodecSpec& codec, const PcmShape& source, std::optional<uint32_t> rate = std::nullopt,
                         std::optional<uint16_t> channels = std::nullopt);
// "8000 Hz mono only", for messages.
std::string CodecShapeNeed(const CodecSpec& codec);
// The coded format record for input of that shape; bitRate 0 picks the default (AAC only).
FormatRecord CodedFormat(const CodecSpec& codec, const PcmShape& input, uint32_t bitRate);
// PCM bytes of one whole coding block: the input is padded to a multiple of it at the end.
uint32_t PcmBlockBytes(const CodecSpec& codec, const FormatRecord& coded, const PcmShape& input);

}  // namespace zv::tool
