// zidovave without arguments: the embedded speech sample through every
// codec and back through the readers, with a table of what each did.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec_catalog.h"
#include "codec_stream.h"
#include "commands.h"
#include "output_file.h"
#include "recording.h"
#include "tool_error.h"
#include "wav_writer.h"

// Declared outside the namespace so that the names refer to global symbols; `extern` is needed
// because a const at this scope is otherwise local to its file.
extern const uint8_t kEmbeddedSample[];
extern const size_t kEmbeddedSample_size;

namespace zv::tool {

namespace {

// The embedded sample: 16-bit mono speech at 8000 Hz.
constexpr PcmShape kSampleShape{1, 8000, 16};
// Longest codec delay searched when lining decoded audio up with the input.
constexpr size_t kMaxDelaySamples = 4096;
// Samples compared when searching the delay.
constexpr size_t kDelaySearchSamples = 16000;
// Each timed step repeats until it has run this long.
constexpr double kMinTimedSeconds = 0.1;
constexpr uint32_t kConversionBytes = 1 << 20;

// A folder under the temporary directory, removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        // An empty TMPDIR counts as unset and falls back to /tmp. mkdtemp then replaces the X's in
        // `name` in place, so path_ is taken from it afterwards.
        const char* base = getenv("TMPDIR");
        std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zidovave.XXXXXX";
        if (mkdtemp(name.data()) == nullptr) throw ToolError(ErrorKind::kWriteFailed, name, "cannot create a temporary folder");
        path_ = name;
    }
    ~TempFolder() {
        // rmdir removes an empty folder and nothing else, so the listed files go first. A name
        // that was listed but not written just makes unlink fail, which is ignored.
        for (const std::string& file : files_) unlink(file.c_str());
        rmdir(path_.c_str());
    }
    std::string File(const std::string& name) {
        // Listed before anything is written, so a file left by a failed step is removed too. Files
        // made in the folder by another route would keep it from being deleted.
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

std::vector<int16_t> Samples(const uint8_t* bytes, size_t length) {
    // An odd last byte is dropped: 5 bytes give 2 samples. The copy keeps the host's byte order
    // and needs no alignment of the source.
    std::vector<int16_t> samples(length / 2);
    std::memcpy(samples.data(), bytes, samples.size() * 2);
    return samples;
}

// SNR in dB of `decoded`, delayed by `delay` samples, against `reference`.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t delay, size_t count) {
    double signal = 0, noise = 0;
    // Compares reference[i] with decoded[i + delay] and stops at `count` or at the end of the
    // shorter signal, so a large delay compares fewer samples.
    for (size_t i = 0; i < count && i + delay < decoded.size() && i < reference.size(); ++i) {
        const double d = static_cast<double>(reference[i]) - decoded[i + delay];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
    }
    // No difference gives infinity, which SnrText prints as "exact", and avoids a division by
    // zero. A signal sum of 10000 against a noise sum of 100 gives 10 * log10(100) = 20 dB.
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The codec delay: the shift of `decoded` that matches `reference` best.
size_t FindDelay(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    size_t best = 0;
    double bestSnr = -INFINITY;
    // Tries shifts from 0 to 4095 samples, scoring each on the first 16000 samples at most, which
    // is 2 s at 8000 Hz, to bound the work.
    for (size_t delay = 0; delay < kMaxDelaySamples && delay < decoded.size(); ++delay) {
        const double snr = SnrDb(reference, decoded, delay, kDelaySearchSamples);
        // Strictly greater, so the smallest of several equally good delays wins.
        if (snr > bestSnr) {
            bestSnr = snr;
            best = delay;
        }
    }
    return best;
}

// Seconds per run of `step`, repeated until the total is long enough to measure.
double TimePerRun(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double elapsed = 0;
    // Runs at least once, however slow the step is. Three runs taking 0.12 s in total give 0.04 s
    // each. The step must be repeatable, since a quick one runs many times.
    do {
        step();
        ++runs;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < kMinTimedSeconds);
    return elapsed / runs;
}

std::vector<uint8_t> Encode(const CodecSpec& codec, const FormatRecord& coded) {
    std::vector<uint8_t> out;
    CodecStream stream(codec.type, FormatRecord::Pcm(kSampleShape), coded, kConversionBytes,
                       PcmBlockBytes(codec, coded, kSampleShape));
    const ByteSink sink = [&out](const uint8_t* b, size_t n) { out.insert(out.end(), b, b + n); };
    stream.Push(kEmbeddedSample, kEmbeddedSample_size, sink);
    // Delivers what the stream still holds after the last push; without it the end of the sample
    // could be missing from the result.
    stream.Finish(sink);
    return out;
}

void WriteWav(const std::string& path, const FormatRecord& format, const uint8_t* data, size_t length) {
    OutputFile out(path);
    WavWriter wav(out, format, true);
    wav.Write(data, length);
    // The WAV has to be completed before the file is committed.
    wav.Finish();
    out.Commit();
}

std::vector<uint8_t> DecodeFile(const std::string& path) {
    // Asks for the sample's own shape, so the decoded audio can be compared with the reference
    // sample by sample.
    Recording recording(path, kSampleShape);
    std::vector<uint8_t> pcm;
    recording.ReadAll(
        UINT64_MAX, [&pcm](const uint8_t* b, size_t n) { pcm.insert(pcm.end(), b, b + n); }, [](uint64_t) {});
    return pcm;
}

std::string SnrText(const CodecSpec& codec, const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    // A waveform SNR says nothing about a perceptual coder.
    if (codec.type == AUDIO_CODEC_AAC) return "-";
    // The delay is found on the opening samples and then applied to the whole reference.
    const double snr = SnrDb(reference, decoded, FindDelay(reference, decoded), reference.size());
    if (std::isinf(snr)) return "exact";
    char text[16];
    std::snprintf(text, sizeof(text), "%.1f", snr);
    return text;
}

}  // namespace

// Writes the sample as a WAV, shows its information and reads it back as a check on the plain
// reader. Each codec then encodes the sample, has the result wrapped in a WAV and decodes it
// through the same reader. The folder object removes the files on return.
int DemoCommand() {
    const double seconds = static_cast<double>(kEmbeddedSample_size) / kSampleShape.BytesPerSecond();
    std::printf("embedded sample: %.2f s of %s speech\n\n", seconds, kSampleShape.Describe().c_str());
    TempFolder folder;
    const std::string samplePath = folder.File("sample.wav");
    WriteWav(samplePath, FormatRecord::Pcm(kSampleShape), kEmbeddedSample, kEmbeddedSample_size);
    if (InfoCommand({samplePath}) != 0) return 1;

    const std::vector<int16_t> reference = Samples(kEmbeddedSample, kEmbeddedSample_size);
    const std::vector<uint8_t> decoded = DecodeFile(samplePath);
    std::printf("\ndecoded through the WAV reader: %zu bytes, %s\n\n", decoded.size(),
                Samples(decoded.data(), decoded.size()) == reference ? "identical to the sample" : "DIFFERENT");

    std::printf("%-14s %9s %9s %8s %11s %11s\n", "codec", "bytes", "kbit/s", "SNR dB", "encode xRT", "decode xRT");
    int failures = 0;
    for (const CodecSpec& codec : Codecs()) {
        // The try is inside the loop, so a ToolError from one codec costs its row and the rest
        // still run; the failure count then sets the exit status.
        try {
            const FormatRecord coded = CodedFormat(codec, kSampleShape, 0);
            std::vector<uint8_t> data;
            // Each run replaces `data`, so the timing loop leaves one complete encoding, not
            // several joined together.
            const double encodeSeconds = TimePerRun([&] { data = Encode(codec, coded); });
            const std::string path = folder.File(std::string("sample.") + codec.name + ".wav");
            WriteWav(path, coded, data.data(), data.size());
            std::vector<uint8_t> pcm;
            const double decodeSeconds = TimePerRun([&] { pcm = DecodeFile(path); });
            // 4000 bytes for 1 s of speech would show as 4000 * 8 / 1 / 1000 = 32 kbit/s. The xRT
            // columns divide the sample's length by the time per run: 10 s coded in 0.05 s is 200
            // times real time.
            std::printf("%-14s %9zu %9.1f %8s %11.0f %11.0f\n", codec.title, data.size(),
                        data.size() * 8 / seconds / 1000, SnrText(codec, reference, Samples(pcm.data(), pcm.size())).c_str(),
                        seconds / encodeSeconds, seconds / decodeSeconds);
        } catch (const ToolError& e) {
            std::printf("%-14s failed: %s\n", codec.title, e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace zv::tool
