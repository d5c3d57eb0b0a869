// zidovave decode FILE -o OUT.wav: a recording to PCM of any shape.
#include <cstdio>
#include <memory>
#include <optional>

#include "command_line.h"
#include "command_input.h"
#include "commands.h"
#include "delivery_check.h"
#include "denoiser.h"
#include "output_kind.h"
#include "progress.h"
#include "recording.h"
#include "shape_converter.h"
#include "tool_error.h"
#include "wav_writer.h"

namespace zv::tool {

namespace {

constexpr const char* kUsage =
    "usage: zidovave decode FILE -o OUT.wav [--rate R] [--channels C] [--bits B]\n"
    "                       [--start TIME] [--length TIME] [--denoise] [--bitrate BPS]\n"
    "                       [--strip] [--wav] [-q]\n"
    "\n"
    "Decodes a recording (WAV of any format the library reads, MPEG audio, bare\n"
    "ADTS, AMR or AMR-WB files, G.726 code words named *.g726) to a PCM WAV\n"
    "file; '-o -' writes raw PCM to standard output. FILE '-' is standard input.\n"
    "\n"
    "  --rate R      output rate in Hz (default: the recording's)\n"
    "  --channels C  1 or 2 (default: the recording's)\n"
    "  --bits B      8 or 16 (default 16)\n"
    "  --start TIME  begin at this time: milliseconds (1500), 1500ms, 1.5s,\n"
    "                1:30 or 00:01:30.250\n"
    "  --length TIME decode at most this much\n"
    "  --denoise     clean the audio through a noise suppression channel\n"
    "  --bitrate BPS the bit rate of a *.g726 file (16000, 24000, 32000, 40000)\n"
    "  --strip       without the recording's start time and KTTZ record (kept in\n"
    "                the WAV file otherwise)\n"
    "  --wav         a WAV file whatever OUT's name; with '-o -' a WAV stream\n"
    "                (sizes 0xFFFFFFFF) on standard output\n"
    "  -q            no progress bar\n"
    "\n"
    "OUT ending in .raw or .pcm gets raw PCM too; OUT may not be FILE itself.\n"
    "When the audio read ends more than a block or frame before the recording's\n"
    "duration, or the file ends inside the data its WAV header declares,\n"
    "decode says how much is missing and exits with status 1; what was read is\n"
    "written.\n";

// Starts from the source's channels and rate but 16 bits whatever the source has, then replaces
// what the options name.
PcmShape Requested(const CommandLine& line, const PcmShape& source) {
    PcmShape shape{source.channels, source.rate, 16};
    if (auto v = line.Number("--channels", 1, 2)) shape.channels = static_cast<uint16_t>(*v);
    if (auto v = line.Number("--rate", 1000, 192000)) shape.rate = static_cast<uint32_t>(*v);
    if (auto v = line.Number("--bits", 8, 16)) {
        // The range check lets 9 to 15 through, so they are refused here.
        if (*v != 8 && *v != 16) throw UsageError("--bits takes 8 or 16");
        shape.bits = static_cast<uint16_t>(*v);
    }
    return shape;
}

}  // namespace

// Audio flows from the recording through the optional denoiser and shape converter to the WAV
// writer and the output file. Two shapes are in play: `read`, which the recording delivers, and
// `output`, which the file gets. They can differ when denoising. Byte limits and progress count in
// `read`.
int DecodeCommand(const Args& args) {
    const CommandLine line(args, {"-o", "--rate", "--channels", "--bits", "--start", "--length", "--bitrate"},
                           {"--denoise", "--strip", "--wav", "-q", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().size() != 1) throw UsageError("decode takes one FILE");
    const std::optional<std::string> target = line.Value("-o");
    if (!target) throw UsageError("decode needs -o OUT");
    // Capped at INT32_MAX because Seek takes a 32-bit time.
    const std::optional<int64_t> start = line.Milliseconds("--start", INT32_MAX);
    const std::optional<int64_t> length = line.Milliseconds("--length", INT32_MAX);
    const bool wavOut = ChooseOutputForm(*target, kDecodeOutputs, nullptr, line.Has("--wav")) == OutputForm::kWav;

    // 0 stands for no --bitrate.
    const auto g726BitRate = static_cast<uint32_t>(line.Number("--bitrate", 16000, 40000).value_or(0));
    const CommandInput input(line.operands()[0]);
    // Has to come before OutputFile is made for the target, or the input could be overwritten.
    input.RefuseAsOutput(*target);
    // A callback, since the shape depends on the source's, which is known once the recording is
    // opened. Without --denoise the recording delivers the output shape itself, and no converter
    // is needed.
    const auto readShape = [&line](const PcmShape& source) {
        return line.Has("--denoise") ? Denoiser::ShapeFor(source) : Requested(line, source);
    };
    const auto recording = Recording::Open(input.path(), readShape, g726BitRate, input.name());
    const PcmShape source = recording->SourceShape();
    const PcmShape output = Requested(line, source);
    const PcmShape read = recording->shape();
    if (start) recording->Seek(static_cast<int32_t>(*start));

    const int64_t duration = recording->DurationMs();
    // Used for the progress total: --length if given, 0 when the duration is unknown (negative),
    // else what follows the start. A 60000 ms recording started at 15000 leaves 45000.
    const int64_t spanMs = length ? *length : duration < 0 ? 0 : duration - start.value_or(0);
    // Counted in bytes of the shape read, not the one written: 1500 ms of 16-bit mono at 8000 Hz
    // is 1500 * 16000 / 1000 = 24000 bytes. UINT64_MAX means no limit.
    const uint64_t limit = length ? static_cast<uint64_t>(*length) * read.BytesPerSecond() / 1000 : UINT64_MAX;

    OutputFile out(*target);
    WavWriter wav(out, FormatRecord::Pcm(output), wavOut, WavMetadata::From(*recording, line.Has("--strip")));
    ByteSink sink = [&wav](const uint8_t* bytes, size_t n) { wav.Write(bytes, n); };
    std::unique_ptr<ShapeConverter> converter;
    std::unique_ptr<Denoiser> denoiser;
    if (line.Has("--denoise")) {
        if (read != output) {
            converter = std::make_unique<ShapeConverter>(read, output);
            // Replaces the direct sink, so the denoiser's output passes through the converter
            // before it is written. The lambda holds references, so converter and wav must outlive
            // the last push.
            sink = [&converter, &wav](const uint8_t* bytes, size_t n) {
                converter->Push(bytes, n, [&wav](const uint8_t* b, size_t m) { wav.Write(b, m); });
            };
        }
        denoiser = std::make_unique<Denoiser>(read);
    }

    Progress progress("decoding", static_cast<uint64_t>(spanMs) * read.BytesPerSecond() / 1000, read.BytesPerSecond(),
                      line.Has("-q"));
    // The head of the chain that ReadAll feeds: the denoiser, which passes its output on to sink,
    // or sink itself.
    const ByteSink first = denoiser ? ByteSink([&](const uint8_t* b, size_t n) { denoiser->Push(b, n, sink); }) : sink;
    const DeliveryCheck check(recording->sourceFormat(), read, duration, start.value_or(0), length);
    uint64_t delivered = 0;
    recording->ReadAll(limit, first, [&](uint64_t done) {
        progress.Update(done);
        // Keeps the last count reported, which the shortfall check compares with what was
        // expected.
        delivered = done;
    });
    // The stages are finished in the order of the flow: the denoiser's last audio still has to go
    // through the converter, and the converter's through the writer. The WAV is completed before
    // the file is committed.
    if (denoiser) denoiser->Finish(sink);
    if (converter) converter->Finish([&wav](const uint8_t* b, size_t m) { wav.Write(b, m); });
    wav.Finish();
    out.Commit();
    // Reported after the commit, so the audio that was read is kept although the exit status is 1.
    // Truncation comes before the shortfall, so a file that is cut off is reported as such and not
    // merely as read short.
    if (const std::optional<std::string> truncation = recording->Truncation()) {
        throw ToolError(ErrorKind::kTruncated, recording->path(),
                        "truncated: " + *truncation + "; " + out.path() + " holds what there is");
    }
    if (const std::optional<std::string> shortfall = check.Shortfall(delivered)) {
        throw ToolError(ErrorKind::kTruncated, recording->path(),
                        "read short: " + *shortfall + "; " + out.path() + " holds what was read");
    }
    // A start exactly at the end is not an error: the empty output stays, a note goes to standard
    // error and the status is 0.
    if (start && *start == duration) {
        std::fprintf(stderr, "zidovave: %s: --start %lld ms is the end of the recording; %s holds no audio\n",
                     recording->path().c_str(), static_cast<long long>(duration), out.path().c_str());
    }
    return 0;
}

}  // namespace zv::tool
