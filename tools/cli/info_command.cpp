// zidovave info FILE...: what each recording holds.
#include <array>
#include <cstdio>
#include <string>

#include "command_line.h"
#include "clock_time.h"
#include "command_input.h"
#include "commands.h"
#include "format_tags.h"
#include "recording.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// Reports what each named recording holds, as text or as one JSON object per line. InfoCommand
// takes the operands one by one: Gather opens the recording and collects what there is to show in
// a Facts, which PrintText or PrintJson then formats without going back to the recording. What a
// recording lacks stays an empty optional until it is printed, as "none" or "unknown" in text and
// as null or false in JSON. A ToolError from one file is reported and makes the exit status 1, and
// the loop goes on with the next file.
constexpr const char* kUsage =
    "usage: zidovave info [--json] [--kttz] [--bitrate BPS] FILE...\n"
    "\n"
    "Shows for each recording its container and source format (tag, rate,\n"
    "channels, bits, block align; for MPEG audio the version, layer, rate,\n"
    "channels, bit rate and the header of the first frame), duration, start\n"
    "time, whether it holds a \"KTTZ\" record and the size of its audio data.\n"
    "Bare ADTS, AMR and AMR-WB files and G.726 code words (*.g726) are read too;\n"
    "FILE '-' is standard input. A WAV file that ends inside the data its header\n"
    "declares is shown as truncated. Exit status 1 when any FILE fails.\n"
    "\n"
    "  --json          one JSON object per file, one per line; a file that fails\n"
    "                  gives {\"path\":..., \"error\":..., \"kind\":...}\n"
    "  --kttz          also the KTTZ record's 112 bytes in hex\n"
    "  --bitrate BPS   the bit rate of *.g726 files (16000, 24000, 32000, 40000)\n";

// The printers test format, then mpeg, then bare, and show the first that is set, so this order
// decides what a reader sees. A negative durationMs means the duration is unknown; an empty
// optional means the recording has no such item.
struct Facts {
    std::string container;
    std::optional<FormatRecord> format;
    std::optional<MpegStreamFacts> mpeg;
    std::optional<BareFile> bare;
    int32_t durationMs = 0;
    std::optional<SYSTEMTIME> start;
    std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> kttz;
    std::optional<uint64_t> dataBytes;
    std::optional<RiffLayout> layout;
};

// The recording is closed on return, so Facts holds values of its own and no references into it. A
// bit rate of 0 means --bitrate was not given. Errors are left to the caller, which knows whether
// to report them as JSON.
Facts Gather(const std::string& operand, uint32_t g726BitRate) {
    const CommandInput input(operand);
    const auto recording = Recording::Open(input.path(), g726BitRate, input.name());
    Facts facts;
    facts.format = recording->sourceFormat();
    facts.mpeg = recording->mpeg();
    facts.bare = recording->bare();
    facts.layout = recording->layout();
    const bool rf64 = facts.layout && facts.layout->rf64;
    // A source format means a WAV container, RF64 or RIFF by its layout. Without one, a bare file
    // names its own container, and what remains is taken as MPEG audio.
    facts.container = facts.format ? (rf64 ? "RF64/WAVE" : "RIFF/WAVE") : facts.bare ? facts.bare->Container() : "MPEG audio";
    facts.durationMs = recording->DurationMs();
    facts.start = recording->StartTime();
    facts.kttz = recording->Kttz();
    facts.dataBytes = recording->CountStoredBytes();
    return facts;
}

// ISO 8601 local date and time with milliseconds.
std::string Iso8601(const SYSTEMTIME& t) {
    // A normal time takes 23 characters. Even with five digits in each of the seven 16-bit fields
    // it would be 41 and the terminator, so 64 bytes are enough.
    char text[64];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// Two lower-case digits a byte, high half first: 0x4b gives "4b", and the 112 bytes of a record
// give 224 characters.
std::string Hex(const std::array<uint8_t, KTTZ_RECORD_SIZE>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and be taken for a control
        // character in the test below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Adds the "s" for every count but 1, so 0 gives "0 channels".
std::string Plural(uint32_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// "MPEG-1 layer III, 44100 Hz, 2 channels, 128 kbit/s, header Info"
std::string MpegText(const MpegStreamFacts& m) {
    const std::string rate = m.variable() ? "VBR" : std::to_string(m.bitRateKbps) + " kbit/s";
    return m.Name() + ", " + std::to_string(m.rate) + " Hz, " + Plural(m.channels, "channel") + ", " + rate +
           ", header " + m.header;
}

// "AMR-NB, 8000 Hz, 1 channel, 50 frames"
std::string BareText(const BareFile& b) {
    // For G.726 the count is of code words, so the text says so; BareJson puts the same number
    // under "frames" for every kind.
    const bool g726 = b.kind() == BareFile::Kind::kG726;
    return b.Name() + ", " + std::to_string(b.shape().rate) + " Hz, " + Plural(b.shape().channels, "channel") + ", " +
           std::to_string(b.frames()) + (g726 ? " code words" : " frames");
}

// A stream of variable bit rate has null for bitrate_kbps and true for vbr, so a reader never gets
// a number that holds for only part of the stream.
std::string MpegJson(const MpegStreamFacts& m) {
    return "{\"name\":" + JsonString(m.Name()) + ",\"version\":" + JsonString(m.version) +
           ",\"layer\":" + std::to_string(m.layer) + ",\"rate\":" + std::to_string(m.rate) +
           ",\"channels\":" + std::to_string(m.channels) + ",\"bitrate_kbps\":" +
           (m.variable() ? std::string("null") : std::to_string(m.bitRateKbps)) +
           ",\"vbr\":" + (m.variable() ? "true" : "false") + ",\"header\":" + JsonString(m.header) + "}";
}

std::string BareJson(const BareFile& b) {
    return "{\"name\":" + JsonString(b.Name()) + ",\"rate\":" + std::to_string(b.shape().rate) +
           ",\"channels\":" + std::to_string(b.shape().channels) + ",\"frames\":" + std::to_string(b.frames()) + "}";
}

void PrintText(const std::string& path, const Facts& f, bool showKttz) {
    std::printf("%s\n", path.c_str());
    std::printf("  container   %s\n", f.container.c_str());
    if (f.format) {
        const WAVEFORMATEX& w = f.format->fields();
        // GSM and MPEG audio in WAV have no bits per sample (0).
        const std::string bits = w.wBitsPerSample == 0 ? "-" : std::to_string(w.wBitsPerSample);
        std::printf("  format      %s (tag %u), %u Hz, %u channel%s, %s bits, block align %u\n",
                    FormatTagName(w.wFormatTag), w.wFormatTag, static_cast<unsigned>(w.nSamplesPerSec), w.nChannels,
                    w.nChannels == 1 ? "" : "s", bits.c_str(), w.nBlockAlign);
    } else if (f.mpeg) {
        std::printf("  format      %s\n", MpegText(*f.mpeg).c_str());
    } else if (f.bare) {
        std::printf("  format      %s\n", BareText(*f.bare).c_str());
    } else {
        std::printf("  format      MPEG audio\n");
    }
    if (f.durationMs < 0) {
        std::printf("  duration    unknown\n");
    } else {
        std::printf("  duration    %s\n", FormatClockTime(f.durationMs).c_str());
    }
    std::printf("  start time  %s\n", f.start ? Iso8601(*f.start).c_str() : "none");
    // The string made by Hex lives until printf has returned, so its c_str() is valid here; kept
    // in a pointer for a later statement, it would not be.
    std::printf("  KTTZ        %s\n", f.kttz ? (showKttz ? Hex(*f.kttz).c_str() : "present") : "none");
    if (f.dataBytes) {
        std::printf("  data size   %llu bytes\n", static_cast<unsigned long long>(*f.dataBytes));
    } else {
        std::printf("  data size   unknown\n");
    }
    // The layout's data chunk is read only once Truncated() has said yes; TruncatedJson keeps to
    // the same order.
    if (f.layout && f.layout->Truncated()) {
        std::printf("  truncated: the data chunk declares %llu bytes, the file holds %llu\n",
                    static_cast<unsigned long long>(f.layout->data->size),
                    static_cast<unsigned long long>(f.layout->heldBytes));
    }
}

// {"declared_bytes":N,"held_bytes":M} of a truncated WAV file, null for another.
std::string TruncatedJson(const Facts& f) {
    if (!f.layout || !f.layout->Truncated()) return "null";
    return "{\"declared_bytes\":" + std::to_string(f.layout->data->size) +
           ",\"held_bytes\":" + std::to_string(f.layout->heldBytes) + "}";
}

// Builds the whole object before printing it with a single newline, so each file takes exactly one
// line. The keys are the same for every file, with null for what is unknown.
void PrintJson(const std::string& path, const Facts& f, bool showKttz) {
    std::string out = "{\"file\":" + JsonString(path) + ",\"container\":" + JsonString(f.container) + ",\"format\":";
    if (f.format) {
        const WAVEFORMATEX& w = f.format->fields();
        out += "{\"tag\":" + std::to_string(w.wFormatTag) + ",\"name\":" + JsonString(FormatTagName(w.wFormatTag)) +
               ",\"rate\":" + std::to_string(w.nSamplesPerSec) + ",\"channels\":" + std::to_string(w.nChannels) +
               ",\"bits\":" + (w.wBitsPerSample == 0 ? std::string("null") : std::to_string(w.wBitsPerSample)) + ",\"block_align\":" + std::to_string(w.nBlockAlign) +
               "}";
    } else if (f.mpeg) {
        out += MpegJson(*f.mpeg);
    } else if (f.bare) {
        out += BareJson(*f.bare);
    } else {
        out += "null";
    }
    out += ",\"duration_ms\":" + (f.durationMs < 0 ? std::string("null") : std::to_string(f.durationMs));
    out += ",\"start_time\":" + (f.start ? JsonString(Iso8601(*f.start)) : std::string("null"));
    out += ",\"kttz\":" + std::string(f.kttz ? "true" : "false");
    // The key appears only with --kttz; a recording without the record then has null, while "kttz"
    // above is always true or false.
    if (showKttz) out += ",\"kttz_hex\":" + (f.kttz ? JsonString(Hex(*f.kttz)) : std::string("null"));
    out += ",\"data_bytes\":" + (f.dataBytes ? std::to_string(*f.dataBytes) : std::string("null"));
    out += ",\"truncated\":" + TruncatedJson(f) + "}";
    std::printf("%s\n", out.c_str());
}

// The function KindName below hides this type's name in the code after it, where the type would
// have to be written "struct KindName". The table stands before the function and can use the plain
// name.
struct KindName {
    ErrorKind kind;
    const char* name;
};

// How an error object of --json names the kind of failure.
constexpr std::array<KindName, 9> kKindNames = {{
    {ErrorKind::kNotFound, "not_found"},
    {ErrorKind::kNotRecording, "not_a_recording"},
    {ErrorKind::kUnsupported, "unsupported"},
    {ErrorKind::kTruncated, "truncated"},
    {ErrorKind::kOutOfRange, "out_of_range"},
    {ErrorKind::kCodecFailed, "codec_failed"},
    {ErrorKind::kDenoiseFailed, "denoise_failed"},
    {ErrorKind::kWriteFailed, "write_failed"},
    {ErrorKind::kUsage, "usage"},
}};

// A kind that is not in the table gives "failed", so a new ErrorKind needs a row there to get a
// name of its own.
const char* KindName(ErrorKind kind) {
    for (const auto& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "failed";
}

// The message is cause() and not the what() printed on standard error, and the path has a key of
// its own: "path" here, "file" in PrintJson. The kind goes in unescaped, since the names are plain
// words from the table.
void PrintJsonError(const std::string& path, const ToolError& e) {
    std::printf("{\"path\":%s,\"error\":%s,\"kind\":\"%s\"}\n", JsonString(path).c_str(), JsonString(e.cause()).c_str(),
                KindName(e.kind()));
}

}  // namespace

int InfoCommand(const Args& args) {
    const CommandLine line(args, {"--bitrate"}, {"--json", "--kttz", "-h", "--help"});
    if (line.Has("-h") || line.Has("--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.operands().empty()) throw UsageError("info needs at least one FILE");
    // 0 stands for no --bitrate and is handed on to Recording::Open.
    const auto g726BitRate = static_cast<uint32_t>(line.Number("--bitrate", 16000, 40000).value_or(0));
    int status = 0;
    for (const std::string& path : line.operands()) {
        // The try is inside the loop so that one bad file does not stop the rest. Usage errors
        // thrown above the loop pass on to main and end with status 2; a ToolError caught here
        // makes it 1, whatever its kind.
        try {
            const Facts facts = Gather(path, g726BitRate);
            if (line.Has("--json")) {
                PrintJson(path, facts, line.Has("--kttz"));
            } else {
                PrintText(path, facts, line.Has("--kttz"));
            }
        } catch (const ToolError& e) {
            if (line.Has("--json")) PrintJsonError(path, e);
            // Standard output may be buffered; flushing it first keeps the message after the
            // output of the files before it when both streams go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "zidovave: %s\n", e.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace zv::tool
