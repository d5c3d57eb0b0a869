// zidovave encode IN -o OUT --codec NAME: a recording through one of the
// library's encoders into a WAV file that its readers read back.
#include <cstdio>
#include <optional>

#include "codec_catalog.h"
#include "codec_stream.h"
#include "command_line.h"
#include "commands.h"
#include "progress.h"
#include "recording.h"
#include "tool_error.h"
#include "wav_writer.h"

namespace zv::tool {

namespace {

// PCM bytes in one conversion (about 9 minutes of 8000 Hz mono): every AAC
// conversion is a segment of its own, with its own priming frame, so they
// are long; bounded, so memory stays flat in the recording's length.
constexpr uint32_t kConversionBytes = 8 << 20;

// Built on each call, not kept as a constant, because the codec list comes from CodecNames.
std::string Usage() {
    return "usage: zidovave encode IN -o OUT --codec NAME [--bitrate BPS] [--raw] [--strip] [-q]\n"
           "\n"
           "Encodes a recording with one of the library's codecs into a WAV file\n"
           "(AAC as tag 16711 with ADTS frames, G.726 as tag 100). G.711 and G.726\n"
           "take 8000 Hz mono, the others the recording's rate and up to 2 channels.\n"
           "\n"
           "  --codec NAME   " + CodecNames() + "\n"
           "  --bitrate BPS  AAC bit rate in bit/s (default 2 bits a sample, at most 64000 a channel)\n"
           "  --raw, --adts  the coded stream without a WAV container (AAC: bare ADTS\n"
           "                 frames), as OUT ending in .raw or .pcm gets it; '-o -'\n"
           "                 writes it to standard output\n"
           "  --strip        without the recording's start time and KTTZ record (kept\n"
           "                 in the WAV file otherwise)\n"
           "  -q             no progress bar\n";
}

}  // namespace

// Checks the options, settles the input and coded formats, then streams the recording through the
// codec into the writer. The output is opened only after the formats and the codec stream are set
// up, so a failure in those comes before it.
int EncodeCommand(const Args& args) {
    const CommandLine line(args, {"-o", "--codec", "--bitrate"}, {"--raw", "--adts", "--strip", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("encode takes one IN file");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("encode needs -o OUT");
    const std::optional<std::string> name = line.Value("--codec");
    if (!name) throw UsageError("encode needs --codec NAME (" + CodecNames() + ")");
    // A null result means the name is not in the catalog; past the next check the pointer may be
    // used freely.
    const CodecSpec* codec = FindCodec(*name);
    if (codec == nullptr) throw UsageError("unknown codec '" + *name + "' (codecs: " + CodecNames() + ")");
    // The range is checked for any codec, and the next line then turns the option down for all but
    // AAC.
    const std::optional<int64_t> bitRate = line.Number("--bitrate", 8000, 320000);
    if (bitRate && codec->type != AUDIO_CODEC_AAC) throw UsageError("--bitrate applies to aac only");
    if (line.Has("--adts") && codec->type != AUDIO_CODEC_AAC) throw UsageError("--adts applies to aac only");

    auto recording = Recording::Open(line.operands()[0]);
    // The source's shape is taken first, because the codec decides from it which PCM it wants; the
    // recording is then handed over and replaced by one that delivers that shape.
    const PcmShape source = recording->SourceShape();
    const PcmShape input = CodecInputShape(*codec, source);
    recording = Recording::Reshaped(std::move(recording), input);
    // A bit rate of 0 stands for no --bitrate given.
    const FormatRecord coded = CodedFormat(*codec, input, static_cast<uint32_t>(bitRate.value_or(0)));
    CodecStream stream(codec->type, FormatRecord::Pcm(input), coded, kConversionBytes,
                       PcmBlockBytes(*codec, coded, input));

    OutputFile out(*target);
    // Any one of the two options or a raw output name is enough to drop the container.
    const bool container = !line.Has("--raw") && !line.Has("--adts") && !out.NamedRaw();
    WavWriter wav(out, coded, container, WavMetadata::From(*recording, line.Has("--strip")));
    // Coded bytes reach the file only through the writer, with or without a container.
    const ByteSink sink = [&wav](const uint8_t* bytes, size_t n) { wav.Write(bytes, n); };
    const int32_t duration = recording->DurationMs();
    // An unknown duration gives a total of 0, which turns the bar off. The 64-bit product matters:
    // 600000 ms at 16000 bytes a second is 9600000000 before the division.
    Progress progress("encoding", duration < 0 ? 0 : uint64_t(duration) * input.BytesPerSecond() / 1000, line.Has("-q"));
    recording->ReadAll(
        UINT64_MAX, [&](const uint8_t* pcm, size_t n) { stream.Push(pcm, n, sink); },
        [&progress](uint64_t done) { progress.Update(done); });
    // The order matters: the stream first gives up its last coded bytes, the writer then finishes
    // with all of them received, and only a finished file is committed.
    stream.Finish(sink);
    wav.Finish();
    out.Commit();
    return 0;
}

}  // namespace zv::tool
