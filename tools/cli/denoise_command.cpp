// zidovave denoise IN -o OUT.wav: a recording cleaned by noise suppression
// channels, one for each of its channels, in the recording's own PCM shape.
#include <cstdio>
#include <memory>
#include <optional>

#include "command_line.h"
#include "core/format_tags.h"
#include "command_input.h"
#include "commands.h"
#include "denoiser.h"
#include "output_kind.h"
#include "progress.h"
#include "recording.h"
#include "shape_converter.h"
#include "tool_error.h"
#include "wav_writer.h"

namespace zv::tool {

namespace {

// Cleans one recording, or prints the help. The options are checked and the input is refused as
// its own output before the recording is opened. PCM then flows through a chain of byte sinks:
// ReadAll pushes it into the Denoiser, whose output passes a ShapeConverter when the suppression
// shape differs from the output shape, and ends in the WavWriter. The stages are finished in that
// same order, and the output is committed last, so an error on the way leaves it uncommitted.
constexpr const char* kUsage =
    "usage: zidovave denoise IN -o OUT.wav [--strip] [--wav] [-q]\n"
    "\n"
    "Cleans a recording through the library's noise suppression channels and\n"
    "writes PCM of the recording's channels and rate (8-bit for 8-bit PCM\n"
    "input, else 16-bit). Each channel of a stereo recording is cleaned in a\n"
    "suppression channel of its own, so the parties stay apart. 8000 Hz 8-bit\n"
    "audio is cleaned as it is; everything else is converted to 16000 Hz 16-bit\n"
    "for the suppression channels and back. IN '-' is standard input; OUT may\n"
    "not be IN itself.\n"
    "\n"
    "  -o OUT   a WAV file; ending in .raw or .pcm, or '-' (standard output),\n"
    "           raw PCM\n"
    "  --wav    a WAV file whatever OUT's name; with '-o -' a WAV stream (sizes\n"
    "           0xFFFFFFFF) on standard output\n"
    "  --strip  without the recording's start time and KTTZ record (kept in\n"
    "           the WAV file otherwise)\n"
    "  -q       no progress bar\n";

}  // namespace

int DenoiseCommand(const Args& args) {
    const CommandLine line(args, {"-o"}, {"--strip", "--wav", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("denoise takes one IN file");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("denoise needs -o OUT");

    const bool wavOut = ChooseOutputForm(*target, kDenoiseOutputs, nullptr, line.Has("--wav")) == OutputForm::kWav;
    const CommandInput input(line.operands()[0]);
    input.RefuseAsOutput(*target);
    auto recording = Recording::Open(input.path(), 0, input.name());
    const PcmShape source = recording->SourceShape();
    PcmShape output = source;
    const auto& format = recording->sourceFormat();
    // Only plain PCM with 8 bits a sample sets 8 here. An 8-bit G.711 recording has another tag
    // and keeps the bits SourceShape() gave. The format is optional, so it is tested before its
    // fields are read.
    if (format && format->fields().wFormatTag == core::kTagPcm && format->fields().wBitsPerSample == 8) output.bits = 8;
    const PcmShape channel = Denoiser::ShapeFor(output);
    // The old recording is moved away here, so its source shape and format are read above this
    // line.
    recording = Recording::Reshaped(std::move(recording), channel);

    OutputFile out(*target);
    WavWriter wav(out, FormatRecord::Pcm(output), wavOut, WavMetadata::From(*recording, line.Has("--strip")));
    const ByteSink write = [&wav](const uint8_t* bytes, size_t n) { wav.Write(bytes, n); };
    std::unique_ptr<ShapeConverter> converter;
    if (channel != output) {
        converter = std::make_unique<ShapeConverter>(channel, output);
    }
    const ByteSink cleaned = converter ? ByteSink([&](const uint8_t* b, size_t n) { converter->Push(b, n, write); })
                                       : write;
    Denoiser denoiser(channel);
    const int32_t duration = recording->DurationMs();
    // A negative duration means unknown and gives a total of 0. Otherwise 10000 ms at 32000 bytes
    // a second gives 320000 bytes. Widening comes before the multiplication, because 200000 ms
    // would already overflow 32 bits.
    Progress progress("denoising", duration < 0 ? 0 : uint64_t(duration) * channel.BytesPerSecond() / 1000,
                      channel.BytesPerSecond(), line.Has("-q"));
    recording->ReadAll(
        UINT64_MAX, [&](const uint8_t* pcm, size_t n) { denoiser.Push(pcm, n, cleaned); },
        [&progress](uint64_t done) { progress.Update(done); });
    // The denoiser's last bytes still pass through the converter, so the converter may be finished
    // only after it.
    denoiser.Finish(cleaned);
    if (converter) converter->Finish(write);
    wav.Finish();
    out.Commit();
    return 0;
}

}  // namespace zv::tool
