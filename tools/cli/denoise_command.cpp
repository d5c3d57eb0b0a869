// zidovave denoise IN -o OUT.wav: a recording cleaned by noise suppression
// channels, one for each of its channels, in the recording's own PCM shape.
#include <cstdio>
#include <memory>
#include <optional>

#include "command_line.h"
#include "commands.h"
#include "denoiser.h"
#include "progress.h"
#include "recording.h"
#include "shape_converter.h"
#include "tool_error.h"
#include "wav_writer.h"

namespace zv::tool {

namespace {

constexpr const char* kUsage =
    "usage: zidovave denoise IN -o OUT.wav [--strip] [-q]\n"
    "\n"
    "Cleans a recording through the library's noise suppression channels and\n"
    "writes PCM of the recording's channels and rate (8-bit for 8-bit PCM\n"
    "input, else 16-bit). Each channel of a stereo recording is cleaned in a\n"
    "suppression channel of its own, so the parties stay apart. 8000 Hz 8-bit\n"
    "audio is cleaned as it is; everything else is converted to 16000 Hz 16-bit\n"
    "for the suppression channels and back.\n"
    "\n"
    "  -o OUT   a WAV file; ending in .raw or .pcm, or '-' (standard output),\n"
    "           raw PCM\n"
    "  --strip  without the recording's start time and KTTZ record (kept in\n"
    "           the WAV file otherwise)\n"
    "  -q       no progress bar\n";

}  // namespace

int DenoiseCommand(const Args& args) {
    const CommandLine line(args, {"-o"}, {"--strip", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("denoise takes one IN file");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("denoise needs -o OUT");

    auto recording = Recording::Open(line.operands()[0]);
    const PcmShape source = recording->SourceShape();
    PcmShape output = source;
    const auto& format = recording->sourceFormat();
    if (format && format->fields().wFormatTag == 1 && format->fields().wBitsPerSample == 8) output.bits = 8;
    const PcmShape channel = Denoiser::ShapeFor(output);
    recording = Recording::Reshaped(std::move(recording), channel);

    OutputFile out(*target);
    WavWriter wav(out, FormatRecord::Pcm(output), !out.NamedRaw(), WavMetadata::From(*recording, line.Has("--strip")));
    const ByteSink write = [&wav](const uint8_t* bytes, size_t n) { wav.Write(bytes, n); };
    std::unique_ptr<ShapeConverter> converter;
    if (channel != output) {
        converter = std::make_unique<ShapeConverter>(channel, output);
    }
    const ByteSink cleaned = converter ? ByteSink([&](const uint8_t* b, size_t n) { converter->Push(b, n, write); })
                                       : write;
    Denoiser denoiser(channel);
    const int32_t duration = recording->DurationMs();
    Progress progress("denoising", duration < 0 ? 0 : uint64_t(duration) * channel.BytesPerSecond() / 1000,
                      line.Has("-q"));
    recording->ReadAll(
        UINT64_MAX, [&](const uint8_t* pcm, size_t n) { denoiser.Push(pcm, n, cleaned); },
        [&progress](uint64_t done) { progress.Update(done); });
    denoiser.Finish(cleaned);
    if (converter) converter->Finish(write);
    wav.Finish();
    out.Commit();
    return 0;
}

}  // namespace zv::tool
