// zidovave encode IN -o OUT --codec NAME: a recording through one of the
// library's encoders into a WAV file that its readers read back.
#include <cstdio>
#include <memory>
#include <optional>

#include "codec_catalog.h"
#include "codec_stream.h"
#include "command_line.h"
#include "command_input.h"
#include "commands.h"
#include "m4a_writer.h"
#include "output_kind.h"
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

// A function and not a constant, because the codec list is put in by CodecNames() at run time. The
// --codec errors use the same call, so the help and the refusals name the same codecs.
std::string Usage() {
    return "usage: zidovave encode IN -o OUT --codec NAME [--rate R] [--channels C] [--bitrate BPS]\n"
           "                       [--raw] [--wav] [--strip] [-q]\n"
           "\n"
           "Encodes a recording with one of the library's codecs into a WAV file\n"
           "(AAC as tag 16711 with ADTS frames, G.726 as tag 100). G.726 takes\n"
           "8000 Hz mono, G.711 8000 Hz and 1 or 2 channels, the others the\n"
           "recording's rate and up to 2 channels\n"
           "(AAC the nearest of its rates); what is converted is said on standard\n"
           "error. IN '-' is standard input; OUT may not be IN itself.\n"
           "\n"
           "  --codec NAME   " + CodecNames() + "\n"
           "  --rate R       the rate to encode at (pcm, ima, msadpcm, aac)\n"
           "  --channels C   1 or 2 channels to encode (pcm, ima, msadpcm, aac)\n"
           "  --bitrate BPS  AAC bit rate in bit/s (default 2 bits a sample, at most 64000 a channel)\n"
           "  --raw, --adts  the coded stream without a WAV container (AAC: bare ADTS\n"
           "                 frames), as OUT ending in .raw or .pcm gets it; '-o -'\n"
           "                 writes it to standard output; OUT ending in .aac (aac)\n"
           "                 or .g726 (g726-*) gets it too; OUT ending in .m4a (aac)\n"
           "                 gets an MP4 audio file, for players and other systems\n"
           "  --wav          a WAV file whatever OUT's name; with '-o -' a WAV stream\n"
           "                 (sizes 0xFFFFFFFF) on standard output\n"
           "  --strip        without the recording's start time and KTTZ record (kept\n"
           "                 in the WAV file otherwise)\n"
           "  -q             no progress bar or conversion message\n";
}

// "44100 Hz stereo"
std::string Layout(const PcmShape& shape) {
    // Only one and two channels have a word of their own; a 48000 Hz recording of six gives "48000
    // Hz 6 channels".
    return std::to_string(shape.rate) + " Hz " + (shape.channels == 1 ? "mono" : shape.channels == 2 ? "stereo"
                                                  : std::to_string(shape.channels) + " channels");
}

// Tells on standard error how the recording is converted: as asked, or for the codec.
void SayConversion(const CodecSpec& codec, const std::string& path, const PcmShape& source, const PcmShape& input,
                   bool asked) {
    // Only rate and channels count as a conversion worth telling; a change of sample width alone
    // is silent.
    if (source.rate == input.rate && source.channels == input.channels) return;
    const std::string why = asked ? "as asked" : std::string(codec.name) + " takes " + CodecShapeNeed(codec);
    std::fprintf(stderr, "zidovave: %s (%s) is encoded as %s: %s\n", path.c_str(), Layout(source).c_str(),
                 Layout(input).c_str(), why.c_str());
}

}  // namespace

int EncodeCommand(const Args& args) {
    // Options in the first list take a value, those in the second are plain switches.
    const CommandLine line(args, {"-o", "--codec", "--bitrate", "--rate", "--channels"},
                           {"--raw", "--adts", "--wav", "--strip", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("encode takes one IN file");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("encode needs -o OUT");
    const std::optional<std::string> name = line.Value("--codec");
    if (!name) throw UsageError("encode needs --codec NAME (" + CodecNames() + ")");
    const CodecSpec* codec = FindCodec(*name);
    // The pointer is used without a test from here on, so an unknown name has to end the command
    // at this point.
    if (codec == nullptr) throw UsageError("unknown codec '" + *name + "' (codecs: " + CodecNames() + ")");
    const std::optional<int64_t> bitRate = line.Number("--bitrate", 8000, 320000);
    if (bitRate && codec->type != AUDIO_CODEC_AAC) throw UsageError("--bitrate applies to aac only");
    if (line.Has("--adts") && codec->type != AUDIO_CODEC_AAC) throw UsageError("--adts applies to aac only");

    const std::optional<int64_t> rate = line.Number("--rate", 1000, 192000);
    const std::optional<int64_t> channels = line.Number("--channels", 1, 2);

    // --raw and --adts ask for the same bare form. They differ only in that --adts is refused
    // above for a codec other than AAC.
    const bool bareAsked = line.Has("--raw") || line.Has("--adts");
    if (bareAsked && line.Has("--wav")) throw UsageError("--wav and --raw (--adts) ask for different outputs");
    // The codec's name decides about extensions that belong to one codec: out.g726 is accepted for
    // a name beginning with "g726" and refused for aac.
    const OutputForm form = ChooseOutputForm(*target, kEncodeOutputs, codec->name, line.Has("--wav"), bareAsked);

    const CommandInput inputFile(line.operands()[0]);
    // Must come before the OutputFile is made, so that a command naming one file twice ends before
    // its input can be touched.
    inputFile.RefuseAsOutput(*target);
    // Given to Open as a function, because the shape to encode depends on the recording's own rate
    // and channels, which are not known before it is opened. An option that was not given is
    // passed on as nullopt, which leaves that choice to CodecInputShape. The casts lose nothing
    // within the limits named above: 192000 fits 32 bits and 2 fits 16.
    const auto inputShape = [&](const PcmShape& source) {
        return CodecInputShape(*codec, source,
                               rate ? std::optional<uint32_t>(static_cast<uint32_t>(*rate)) : std::nullopt,
                               channels ? std::optional<uint16_t>(static_cast<uint16_t>(*channels)) : std::nullopt);
    };
    const auto recording = Recording::Open(inputFile.path(), inputShape, 0, inputFile.name());
    const PcmShape source = recording->SourceShape();
    // The shape the PCM is delivered in, after inputShape; the source shape above is the
    // recording's own. The coded format, the stream and the progress total all have to use this
    // one.
    const PcmShape input = recording->shape();
    // "rate || channels" tests whether either option was given, not its value.
    if (!line.Has("-q")) SayConversion(*codec, recording->path(), source, input, rate || channels);
    // A bit rate of 0 stands for no --bitrate.
    const FormatRecord coded = CodedFormat(*codec, input, static_cast<uint32_t>(bitRate.value_or(0)));
    CodecStream stream(codec->type, FormatRecord::Pcm(input), coded, kConversionBytes,
                       PcmBlockBytes(*codec, coded, input));

    // Made only after the recording is open and the coded format and stream exist, so a failure in
    // any of those ends the command before the output is opened.
    OutputFile out(*target);
    // An M4A file holds the coded stream alone; the WAV writer writes the bare data too.
    std::unique_ptr<M4aWriter> m4a;
    std::unique_ptr<WavWriter> wav;
    ByteSink sink;
    // One writer is made and the other pointer stays null, which is how the end of the function
    // knows which to finish. The sink refers to the pointer itself, so the writer has to stay in
    // place until stream.Finish has returned.
    if (form == OutputForm::kM4a) {
        m4a = M4aWriter::Open(out);
        sink = [&m4a](const uint8_t* bytes, size_t n) { m4a->Write(bytes, n); };
    } else {
        wav = std::make_unique<WavWriter>(out, coded, form == OutputForm::kWav,
                                          WavMetadata::From(*recording, line.Has("--strip")));
        sink = [&wav](const uint8_t* bytes, size_t n) { wav->Write(bytes, n); };
    }
    const int32_t duration = recording->DurationMs();
    // The total is counted in PCM bytes going into the encoder, not in coded bytes: 60000 ms at
    // 16000 bytes a second gives 960000. An unknown (negative) duration gives 0.
    Progress progress("encoding", duration < 0 ? 0 : uint64_t(duration) * input.BytesPerSecond() / 1000,
                      input.BytesPerSecond(), line.Has("-q"));
    recording->ReadAll(
        UINT64_MAX, [&](const uint8_t* pcm, size_t n) { stream.Push(pcm, n, sink); },
        [&progress](uint64_t done) { progress.Update(done); });
    // The stream gets the sink once more for what it still holds, so it is finished before the
    // writer. The commit comes last, after the writer has completed its container.
    stream.Finish(sink);
    if (m4a) m4a->Finish();
    if (wav) wav->Finish();
    out.Commit();
    return 0;
}

}  // namespace zv::tool
