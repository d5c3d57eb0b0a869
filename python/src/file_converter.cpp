/*
 * Turns one recording into a coded WAV file. The constructor checks the settings once; Convert is
 * const and builds its whole pipeline per call, so one converter serves many recordings. PCM flows
 * from the recording through the optional denoiser and shape converter into the codec stream,
 * whose output goes to the WAV writer. The stages are finished in that same order before the file
 * is committed.
 */
#include "file_converter.h"

#include <memory>

#include "codec_stream.h"
#include "denoiser.h"
#include "module_error.h"
#include "output_file.h"
#include "recording.h"
#include "shape_converter.h"
#include "tool_error.h"
#include "wav_metadata.h"
#include "wav_writer.h"

namespace zv::python {

namespace {

using Kind = ModuleError::Kind;

// PCM bytes in one codec conversion: for AAC as the tool's encode uses, as
// each AAC conversion is a segment with its own priming frame; the other
// codecs code the same in any whole blocks, and smaller buffers cost less
// to set up for each of many short recordings.
constexpr uint32_t kAacConversionBytes = 8 << 20;
constexpr uint32_t kConversionBytes = 256 << 10;

}  // namespace

FileConverter::FileConverter(const std::string& codec, uint32_t rate, uint16_t channels, bool denoise, uint32_t bitRate)
    : spec_(tool::FindCodec(codec == "pcm16" ? "pcm" : codec)),
      rate_(rate),
      channels_(channels),
      denoise_(denoise),
      bitRate_(bitRate) {
    // This check comes first because the bit rate check below dereferences spec_.
    if (spec_ == nullptr) throw ModuleError(Kind::Argument, "unknown codec '" + codec + "' (codecs: " + tool::CodecNames() + ")");
    if (rate != 0 && (rate < 1000 || rate > 192000)) throw ModuleError(Kind::Argument, "rate must be within 1000..192000 Hz");
    if (channels > 2) throw ModuleError(Kind::Argument, "channels must be 1 or 2");
    if (bitRate != 0 && spec_->type != AUDIO_CODEC_AAC) throw ModuleError(Kind::Argument, "bitrate applies to aac only");
}

void FileConverter::Convert(const std::string& source, const std::string& target) const {
    try {
        auto recording = tool::Recording::Open(source);
        const tool::PcmShape own = recording->SourceShape();
        // A setting of 0 takes the recording's own value, but the depth is fixed: an 8-bit 8000 Hz
        // mono recording with both at 0 gives 8000 Hz mono 16-bit.
        const tool::PcmShape wanted{channels_ != 0 ? channels_ : own.channels, rate_ != 0 ? rate_ : own.rate, 16};
        const tool::PcmShape input = tool::CodecInputShape(*spec_, wanted);
        // Without denoising the recording is read straight in the codec's input shape. With it,
        // the denoiser's shape is read instead, and a converter bridges the two after cleaning if
        // they differ.
        const tool::PcmShape read = denoise_ ? tool::Denoiser::ShapeFor(own) : input;
        recording = tool::Recording::Reshaped(std::move(recording), read);
        const tool::FormatRecord coded = tool::CodedFormat(*spec_, input, bitRate_);
        const uint32_t conversion = spec_->type == AUDIO_CODEC_AAC ? kAacConversionBytes : kConversionBytes;
        tool::CodecStream stream(spec_->type, tool::FormatRecord::Pcm(input), coded, conversion,
                                 tool::PcmBlockBytes(*spec_, coded, input));

        tool::OutputFile out(target);
        tool::WavWriter wav(out, coded, true, tool::WavMetadata::From(*recording, false));
        const tool::ByteSink encode = [&](const uint8_t* b, size_t n) {
            stream.Push(b, n, [&wav](const uint8_t* c, size_t m) { wav.Write(c, m); });
        };
        std::unique_ptr<tool::Denoiser> denoiser;
        std::unique_ptr<tool::ShapeConverter> converter;
        tool::ByteSink cleaned = encode;
        if (denoise_) {
            denoiser = std::make_unique<tool::Denoiser>(read);
            if (read != input) {
                converter = std::make_unique<tool::ShapeConverter>(read, input);
                cleaned = [&](const uint8_t* b, size_t n) { converter->Push(b, n, encode); };
            }
        }
        // The sinks capture locals by reference, so the denoiser, converter, stream and writer
        // must stay alive until the last Finish below.
        const tool::ByteSink first =
            denoiser ? tool::ByteSink([&](const uint8_t* b, size_t n) { denoiser->Push(b, n, cleaned); }) : encode;
        recording->ReadAll(UINT64_MAX, first, [](uint64_t) {});
        // Each Finish pushes its remainder into the next stage, so the order runs downstream.
        // Finishing the converter or the stream earlier would leave the denoiser's last audio with
        // nowhere to go.
        if (denoiser) denoiser->Finish(cleaned);
        if (converter) converter->Finish(encode);
        stream.Finish([&wav](const uint8_t* c, size_t m) { wav.Write(c, m); });
        wav.Finish();
        out.Commit();
    } catch (const tool::ToolError& e) {
        throw ModuleError(e, source);
    }
}

}  // namespace zv::python
