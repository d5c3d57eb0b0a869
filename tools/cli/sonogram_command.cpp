// zidovave spectrogram FILE -o OUT.png: a picture of the decoded audio's
// spectrum over time, a panel per channel; with --denoise each channel's
// cleaned audio below its original.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "command_input.h"
#include "command_line.h"
#include "commands.h"
#include "denoiser.h"
#include "frequency_analyzer.h"
#include "output_file.h"
#include "output_kind.h"
#include "png_encoder.h"
#include "progress.h"
#include "recording.h"
#include "sonogram_image.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr const char* kUsage =
    "usage: zidovave spectrogram FILE -o OUT.png [--start TIME] [--length TIME] [--width PX]\n"
    "                            [--height PX] [--range DB] [--light] [--denoise] [-q]\n"
    "\n"
    "Draws the spectrum of a recording over time as a PNG image, one panel per\n"
    "channel (the two parties of a stereo call apart), at the recording's rate:\n"
    "frequency from 0 to half the rate upwards, time to the right, level from\n"
    "-120 to 0 dBFS in colour, as the bar on the right shows. The image is 1020\n"
    "pixels wide, 38 high for the title line and 459 high per panel. FILE '-'\n"
    "is standard input.\n"
    "\n"
    "  --start TIME  begin at this time (1500, 1.5s, 1:30 ...)\n"
    "  --length TIME draw at most this much\n"
    "  --width PX    the image's width (at least 320)\n"
    "  --height PX   the image's height: 38 for the title, the rest shared by\n"
    "                the panels (at least 139 each)\n"
    "  --range DB    the levels shown: 0 down to -DB dBFS (20 to 200; 120)\n"
    "  --light       a light palette for printing: quiet white, loud black\n"
    "  --denoise     each channel twice: the original (at 16000 Hz) and the\n"
    "                audio after a noise suppression channel\n"
    "  -q            no progress bar\n";

// Channels beyond this many get no panel.
constexpr uint16_t kMostPanelChannels = 8;
constexpr uint32_t kDefaultRows = 384;
constexpr int64_t kMostPixels = 16384;

// Interleaved 16-bit PCM in any lengths, each whole sample frame's samples
// pushed to the analyzer of its channel.
class ChannelSplitter {
public:
    explicit ChannelSplitter(std::vector<FrequencyAnalyzer*> analyzers) : analyzers_(std::move(analyzers)) {}

    // Splits by sample frame, not by call: 10 bytes of stereo hold two 4-byte frames, and the 2
    // bytes left over wait in carry_ for the next call. At least one analyzer is needed, since the
    // frame size is a divisor.
    void Push(const uint8_t* bytes, size_t length) {
        const size_t frameBytes = 2 * analyzers_.size();
        carry_.insert(carry_.end(), bytes, bytes + length);
        const size_t frames = carry_.size() / frameBytes;
        samples_.resize(frames);
        for (size_t c = 0; c < analyzers_.size(); ++c) {
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* at = &carry_[i * frameBytes + 2 * c];
                // Samples are little-endian: bytes 0x34 0xFF make 0xFF34, or 65332, which the cast
                // turns into -204.
                samples_[i] = static_cast<int16_t>(at[0] | (at[1] << 8));
            }
            analyzers_[c]->Push(samples_.data(), frames);
        }
        // Only whole frames leave, so carry_ begins on a frame boundary at the next call.
        carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
    }

private:
    // Borrowed pointers in channel order; the analyzers must outlive the splitter.
    std::vector<FrequencyAnalyzer*> analyzers_;
    std::vector<uint8_t> carry_;
    std::vector<int16_t> samples_;
};

// Bytes of PCM the recording delivers from `startMs` on, by reading it through once.
uint64_t CountPcm(const std::string& path, const PcmShape& shape, int32_t startMs) {
    // A reader of its own, so that the caller's recording keeps its position. The path must be one
    // that can be opened and read again.
    Recording recording(path, shape);
    if (startMs > 0) recording.Seek(startMs);
    uint64_t total = 0;
    recording.ReadAll(UINT64_MAX, [&total](const uint8_t*, size_t n) { total += n; }, [](uint64_t) {});
    return total;
}

std::string ChannelName(uint16_t channel, uint16_t channels) {
    if (channels == 1) return "";
    if (channels == 2) return channel == 0 ? "left" : "right";
    return "channel " + std::to_string(channel + 1);
}

// An empty channel name (mono) leaves just "original" or "denoised"; otherwise the two are joined,
// as in "left, original".
std::string PanelName(const std::string& channel, bool denoise, bool cleaned) {
    if (!denoise) return channel;
    const char* what = cleaned ? "denoised" : "original";
    return channel.empty() ? what : channel + ", " + what;
}

// Turns the options into a style. `panels` must be the final count, since the height is shared
// among them.
SonogramStyle StyleFor(const CommandLine& line, uint32_t panels) {
    SonogramStyle style;
    style.palette = line.Has("--light") ? SonogramPalette::kLight : SonogramPalette::kDark;
    style.rangeDb = static_cast<float>(line.Number("--range", 20, 200).value_or(120));
    // The lower bound is 1 so that a width too small for a plot still reaches ColumnsFor, whose 0
    // brings the more telling message below. The height is handled the same way.
    if (const auto width = line.Number("--width", 1, kMostPixels)) {
        style.columns = SonogramImage::ColumnsFor(static_cast<uint32_t>(*width));
        if (style.columns == 0) throw UsageError("--width " + std::to_string(*width) + " leaves no room for a plot");
    }
    if (const auto height = line.Number("--height", 1, kMostPixels)) {
        style.rows = SonogramImage::RowsFor(static_cast<uint32_t>(*height), panels);
        if (style.rows == 0) {
            throw UsageError("--height " + std::to_string(*height) + " leaves no room for " +
                             std::to_string(panels) + (panels == 1 ? " panel" : " panels"));
        }
    } else {
        style.rows = kDefaultRows;
    }
    return style;
}

}  // namespace

// Draws in one pass over the audio: options and names are checked first, then the span is fixed in
// bytes, because the analyzers are given their sample count before the first sample. After the
// pass each analyzer yields one panel. Errors in the options are thrown before the output file is
// opened.
int SpectrogramCommand(const Args& args) {
    const CommandLine line(args, {"-o", "--start", "--length", "--width", "--height", "--range"},
                           {"--denoise", "--light", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("spectrogram takes one FILE");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("spectrogram needs -o OUT.png");
    const bool denoise = line.Has("--denoise");
    // The limit keeps the start within the int32_t it is cast to below.
    const std::optional<int64_t> start = line.Milliseconds("--start", INT32_MAX);
    const std::optional<int64_t> length = line.Milliseconds("--length", INT32_MAX);

    // Called only for its UsageError on an extension other than PNG's; the form it returns is not
    // needed.
    ChooseOutputForm(*target, kSpectrogramOutputs);
    const CommandInput input(line.operands()[0]);
    input.RefuseAsOutput(*target);
    // Always yields 16-bit samples, as ChannelSplitter requires. With --denoise the result is
    // 16000 Hz mono, because ShapeFor keeps 8000 Hz only for 8-bit audio and `own` is 16-bit.
    const auto drawnShape = [denoise](const PcmShape& source) {
        const PcmShape own{std::min(source.channels, kMostPanelChannels), source.rate, 16};
        return denoise ? Denoiser::ShapeFor(own) : own;
    };
    const auto recording = Recording::Open(input.path(), drawnShape, 0, input.name());
    // Both shapes are needed: `shape` describes the bytes read and sizes the work, while `source`
    // gives the title's figures and limits the top frequency.
    const PcmShape source = recording->SourceShape();
    const PcmShape shape = recording->shape();
    const uint32_t panels = shape.channels * (denoise ? 2u : 1u);
    const SonogramStyle style = StyleFor(line, panels);

    // The span drawn: from --start for --length, at most to the end.
    const int32_t durationMs = recording->DurationMs();
    const auto startMs = static_cast<int32_t>(start.value_or(0));
    if (startMs > 0) recording->Seek(startMs);
    const uint64_t frameBytes = shape.BlockAlign();
    // With a known duration, 10000 ms begun at 2500 ms and 32000 bytes a second make 7500 * 32000
    // / 1000 = 240000 bytes. A start past the end gives 0. A negative duration means it is
    // unknown, and the audio is read through once just to be counted.
    uint64_t bytes = durationMs >= 0 ? uint64_t(std::max(durationMs - startMs, 0)) * shape.BytesPerSecond() / 1000
                                     : CountPcm(input.path(), shape, startMs);
    if (length) bytes = std::min(bytes, uint64_t(*length) * shape.BytesPerSecond() / 1000);
    // Milliseconds need not fall on a frame boundary: 3 ms of 44100 Hz 16-bit stereo are 529
    // bytes, cut to 528, or 132 frames.
    bytes -= bytes % frameBytes;
    const uint64_t samples = bytes / frameBytes;

    // The drawing stops at the source's own Nyquist frequency, even where
    // the audio was cleaned at a higher rate.
    const uint32_t topHz = std::min(source.rate, shape.rate) / 2;
    // Owns the analyzers in panel order; the splitters and the drawing loop below only borrow
    // them.
    std::vector<std::unique_ptr<FrequencyAnalyzer>> analyzers;
    for (uint32_t p = 0; p < panels; ++p) {
        // Original and cleaned panels share one scale. An 8000 Hz source cleaned at 16000 Hz gets
        // a topHz of 4000 in both.
        analyzers.push_back(std::make_unique<FrequencyAnalyzer>(shape.rate, topHz, samples, style.columns, style.rows));
    }
    // Panel 2c shows channel c's original, 2c + 1 its cleaned audio (with --denoise).
    std::vector<FrequencyAnalyzer*> originals, cleaned;
    for (uint16_t c = 0; c < shape.channels; ++c) {
        originals.push_back(analyzers[denoise ? 2 * c : c].get());
        if (denoise) cleaned.push_back(analyzers[2 * c + 1].get());
    }
    // Without --denoise toCleaned has no analyzers and must not be pushed to; only the denoiser
    // calls its sink, and then there is none.
    ChannelSplitter toOriginals(originals), toCleaned(cleaned);

    OutputFile out(*target);
    std::unique_ptr<Denoiser> denoiser;
    if (denoise) denoiser = std::make_unique<Denoiser>(shape);
    const ByteSink cleanedSink = [&toCleaned](const uint8_t* b, size_t n) { toCleaned.Push(b, n); };
    Progress progress("analysing", bytes, shape.BytesPerSecond(), line.Has("-q"));
    // The same bytes go to both sides in one pass, so an original and its cleaned panel cover the
    // same span.
    recording->ReadAll(
        bytes,
        [&](const uint8_t* b, size_t n) {
            toOriginals.Push(b, n);
            if (denoiser) denoiser->Push(b, n, cleanedSink);
        },
        [&progress](uint64_t done) { progress.Update(done); });
    // The denoiser holds audio back until it has enough to process. This delivers the rest, cut to
    // its true length, and must come before PowerDb is read or the cleaned panel would lack its
    // end.
    if (denoiser) denoiser->Finish(cleanedSink);

    const double seconds = static_cast<double>(samples) / shape.rate;
    const double startSeconds = startMs / 1000.0;
    char facts[128];
    // Gives, for example, "10.000 s, 8000 Hz, 2 channels". The count is the source's own, even
    // where fewer channels are drawn.
    std::snprintf(facts, sizeof(facts), "%.3f s, %u Hz%s", seconds, source.rate,
                  source.channels > 1 ? (", " + std::to_string(source.channels) + " channels").c_str() : "");
    SonogramImage image(style, panels, topHz, startSeconds, seconds, recording->path() + "  " + facts);
    for (uint32_t p = 0; p < panels; ++p) {
        // With --denoise panels 0 and 1 both belong to channel 0, and the odd one is the cleaned
        // audio.
        const auto channel = static_cast<uint16_t>(denoise ? p / 2 : p);
        image.DrawPanel(p, PanelName(ChannelName(channel, shape.channels), denoise, denoise && p % 2 == 1),
                        analyzers[p]->PowerDb());
    }
    char from[48] = "";
    if (startMs > 0) std::snprintf(from, sizeof(from), " from %.3f s", startSeconds);
    // The buffer can be used again because the title above was built as a string of its own.
    std::snprintf(facts, sizeof(facts), "0 to %u Hz over %.3f s%s, -%.0f to 0 dBFS", topHz, seconds, from,
                  double{style.rangeDb});
    const std::vector<uint8_t> png = EncodePng(image.image(), {{"Title", recording->path()}, {"Description", facts}});
    out.Write(png.data(), png.size());
    // Comes last, so an exception while reading, drawing or encoding leaves the output
    // uncommitted.
    out.Commit();
    return 0;
}

}  // namespace zv::tool
