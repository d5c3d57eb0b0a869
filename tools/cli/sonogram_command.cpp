// zidovave spectrogram FILE -o OUT.png: a picture of the decoded audio's
// spectrum over time; with --denoise the cleaned audio below the original.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "command_line.h"
#include "command_input.h"
#include "commands.h"
#include "denoiser.h"
#include "output_file.h"
#include "output_kind.h"
#include "png_encoder.h"
#include "progress.h"
#include "recording.h"
#include "sonogram_image.h"
#include "frequency_analyzer.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr const char* kUsage =
    "usage: zidovave spectrogram FILE -o OUT.png [--denoise] [-q]\n"
    "\n"
    "Draws the spectrum of a recording over time as a PNG image (mono, at the\n"
    "recording's rate): frequency from 0 to half the rate upwards, time to the\n"
    "right, level from -120 to 0 dBFS in colour, as the bar on the right shows.\n"
    "The image is 1020 pixels wide, 38 high for the title line and 459 high\n"
    "per panel. FILE '-' is standard input.\n"
    "\n"
    "  --denoise  two panels: the original (at 16000 Hz) and the audio after\n"
    "             a noise suppression channel\n"
    "  -q         no progress bar\n";

void PushSamples(FrequencyAnalyzer& analyzer, const uint8_t* bytes, size_t length) {
    std::vector<int16_t> samples(length / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    analyzer.Push(samples.data(), samples.size());
}

// Bytes of PCM the recording delivers, by reading it through once.
uint64_t CountPcm(const std::string& path, const PcmShape& shape) {
    Recording recording(path, shape);
    uint64_t total = 0;
    recording.ReadAll(UINT64_MAX, [&total](const uint8_t*, size_t n) { total += n; }, [](uint64_t) {});
    return total;
}

}  // namespace

int SpectrogramCommand(const Args& args) {
    const CommandLine line(args, {"-o"}, {"--denoise", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("spectrogram takes one FILE");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("spectrogram needs -o OUT.png");
    const bool denoise = line.Has("--denoise");

    ChooseOutputForm(*target, kSpectrogramOutputs);
    const CommandInput input(line.operands()[0]);
    input.RefuseAsOutput(*target);
    auto recording = Recording::Open(input.path(), 0, input.name());
    const PcmShape source = recording->SourceShape();
    const PcmShape mono{1, source.rate, 16};
    const PcmShape shape = denoise ? Denoiser::ShapeFor(mono) : mono;
    recording = Recording::Reshaped(std::move(recording), shape);
    const int32_t durationMs = recording->DurationMs();
    const uint64_t bytes = durationMs >= 0 ? uint64_t(durationMs) * shape.BytesPerSecond() / 1000
                                           : CountPcm(input.path(), shape);
    const uint64_t samples = bytes / 2;

    OutputFile out(*target);
    FrequencyAnalyzer original(shape.rate, samples, SonogramImage::kColumns, SonogramImage::kRows);
    FrequencyAnalyzer cleaned(shape.rate, samples, SonogramImage::kColumns, SonogramImage::kRows);
    std::unique_ptr<Denoiser> denoiser;
    if (denoise) denoiser = std::make_unique<Denoiser>(shape);
    const ByteSink toCleaned = [&cleaned](const uint8_t* b, size_t n) { PushSamples(cleaned, b, n); };
    Progress progress("analysing", bytes, shape.BytesPerSecond(), line.Has("-q"));
    recording->ReadAll(
        UINT64_MAX,
        [&](const uint8_t* b, size_t n) {
            PushSamples(original, b, n);
            if (denoiser) denoiser->Push(b, n, toCleaned);
        },
        [&progress](uint64_t done) { progress.Update(done); });
    if (denoiser) denoiser->Finish(toCleaned);

    const double seconds = static_cast<double>(samples) / shape.rate;
    char facts[96];
    std::snprintf(facts, sizeof(facts), "%.3f s, %u Hz", seconds, shape.rate);
    SonogramImage image(denoise ? 2 : 1, shape.rate, seconds, recording->path() + "  " + facts);
    image.DrawPanel(0, denoise ? "original" : "", original.PowerDb());
    if (denoise) image.DrawPanel(1, "denoised", cleaned.PowerDb());
    std::snprintf(facts, sizeof(facts), "0 to %u Hz over %.3f s, -%.0f to 0 dBFS", shape.rate / 2, seconds,
                  double{SonogramImage::kRangeDb});
    const std::vector<uint8_t> png = EncodePng(image.image(), {{"Title", recording->path()}, {"Description", facts}});
    out.Write(png.data(), png.size());
    out.Commit();
    return 0;
}

}  // namespace zv::tool
