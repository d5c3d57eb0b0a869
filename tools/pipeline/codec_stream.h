// PCM pushed in any lengths through one codec's Encode in large
// conversions; what a conversion leaves (part of a block) is carried to the
// next, and Finish pads the last block with silence. G.711 codec objects code
// one channel: G.711 of two channels is coded channel by channel, one object
// each, and the code bytes interleaved as a WAV file stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_sink.h"
#include "format_record.h"
#include "pending_bytes.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

class CodecStream {
public:
    // Throws ToolError when the codec does not open for the two records.
    // `conversionBytes` is the PCM handed to one conversion (rounded to whole
    // blocks); `blockBytes` the PCM of one coding block.
    CodecStream(AudioCodecType type, FormatRecord pcm, FormatRecord coded, uint32_t conversionBytes,
                uint32_t blockBytes);
    ~CodecStream();
    CodecStream(const CodecStream&) = delete;
    CodecStream& operator=(const CodecStream&) = delete;

    void Push(const uint8_t* pcm, size_t length, const ByteSink& sink);
    void Finish(const ByteSink& sink);

private:
    void OpenCodec(const FormatRecord& pcm, const FormatRecord& coded);
    void Convert(const ByteSink& sink);
    void ConvertByChannel(const ByteSink& sink);
    void Release();

    AudioCodecType type_;
    std::vector<IOrnAudio*> codecs_;  // one, or one a channel
    uint32_t blockBytes_;
    uint8_t silence_;
    PendingBytes pending_;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> channel_pcm_;  // one channel's samples, coded by channel
    std::vector<uint8_t> channel_out_;
};

}  // namespace zv::tool
