// Command-line tool: runs the library's codecs, the PCM converter and a
// noise suppression channel over the embedded speech sample (8000 Hz,
// 16-bit mono) and prints what each did.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

// Raw bytes of 16-bit samples; the size counts bytes, so the number of samples is half of it.
extern const uint8_t kEmbeddedSample[];
extern const size_t kEmbeddedSample_size;

namespace {

// The sample's own rate. The formats, the denoise channel and the printed duration are built on
// it, so it has to match the embedded data.
constexpr uint32_t kRate = 8000;
// Longest codec delay searched when lining decoded audio up with the input.
constexpr size_t kMaxDelaySamples = 4096;
// Samples compared when searching the delay.
constexpr size_t kDelaySearchSamples = 16000;

// A format record with its extra bytes, as callers lay it out in memory.
class Format {
public:
    Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec, uint16_t blockAlign,
           uint16_t bits, std::vector<uint8_t> extra = {})
        : bytes_(sizeof(WAVEFORMATEX) + extra.size()) {
        // Zeroed first, then copied into the byte vector as a block; the extra bytes follow
        // directly behind it, and cbSize tells the codec how many there are.
        WAVEFORMATEX f{};
        f.wFormatTag = tag;
        f.nChannels = channels;
        f.nSamplesPerSec = rate;
        f.nAvgBytesPerSec = bytesPerSec;
        f.nBlockAlign = blockAlign;
        f.wBitsPerSample = bits;
        f.cbSize = static_cast<uint16_t>(extra.size());
        std::memcpy(bytes_.data(), &f, sizeof(f));
        std::copy(extra.begin(), extra.end(), bytes_.begin() + sizeof(f));
    }
    // Mono 16-bit PCM takes 2 bytes per frame, so a rate of 8000 means 16000 bytes per second.
    static Format Pcm(uint32_t rate) { return Format(1, 1, rate, rate * 2, 2, 16); }
    // Points into bytes_, so the Format has to outlive each use of the pointer; callers keep it in
    // a local or a parameter.
    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(bytes_.data()); }

private:
    std::vector<uint8_t> bytes_;
};

// Only refers to the two buffers, so they must stay in place until the codec call is over. The
// fields not set here, among them the used lengths that the codec reports back, start at zero.
ACMSTREAMHEADER Header(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(src);
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

std::vector<int16_t> SampleSamples() {
    std::vector<int16_t> samples(kEmbeddedSample_size / 2);
    // Copied instead of cast, because a byte array need not be aligned for int16_t. The bytes are
    // taken in the machine's own order.
    std::memcpy(samples.data(), kEmbeddedSample, samples.size() * 2);
    return samples;
}

std::vector<int16_t> ToSamples(const std::vector<uint8_t>& bytes, uint32_t used) {
    // The buffer is larger than what was decoded; used is the count the codec reported and must
    // not exceed bytes.size().
    std::vector<int16_t> samples(used / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// SNR in dB of `decoded`, delayed by `delay` samples, against `reference`.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded, size_t delay,
             size_t count) {
    double signal = 0, noise = 0;
    // Compares reference[i] with decoded[i + delay] and stops at the end of the shorter side, so a
    // larger delay can mean fewer compared samples.
    for (size_t i = 0; i < count && i + delay < decoded.size() && i < reference.size(); ++i) {
        const double d = static_cast<double>(reference[i]) - decoded[i + delay];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
    }
    // An exact match has no noise to divide by and counts as infinite. Otherwise it is a ratio of
    // energies: a signal with 100 times the noise's energy gives 20 dB.
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// The codec delay: the shift of `decoded` that matches `reference` best.
size_t FindDelay(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
    size_t best = 0;
    double bestSnr = -INFINITY;
    // Tries each shift in turn, up to 4096 * 16000 sample comparisons, which is why the search
    // looks at just the first two seconds of audio.
    for (size_t delay = 0; delay < kMaxDelaySamples && delay < decoded.size(); ++delay) {
        const double snr = SnrDb(reference, decoded, delay, kDelaySearchSamples);
        // The strict comparison keeps the smallest delay among equals, and delay 0 when no shift
        // scores above minus infinity.
        if (snr > bestSnr) {
            bestSnr = snr;
            best = delay;
        }
    }
    return best;
}

void PrintResult(const char* name, uint32_t pcmIn, uint32_t coded, const std::vector<int16_t>& reference,
                 const std::vector<int16_t>& decoded) {
    // The delay comes from the start of the audio, but the SNR printed is taken over the whole
    // reference at that delay.
    const size_t delay = FindDelay(reference, decoded);
    std::printf("%-16s %6u PCM bytes -> %6u bytes -> %6zu PCM bytes, SNR %5.1f dB (delay %zu samples)\n", name,
                pcmIn, coded, decoded.size() * 2, SnrDb(reference, decoded, delay, reference.size()), delay);
}

// Encodes the sample with the codec, decodes the result and reports sizes and SNR.
bool RoundTrip(const char* name, AudioCodecType type, Format coded) {
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    if (codec == nullptr) {
        std::printf("%-16s not available\n", name);
        return false;
    }
    Format pcm = Format::Pcm(kRate);
    // Each later step runs only while ok holds, so a failure falls through to the release and a
    // single report. Open and GetDstSize signal success with 1, Encode and Decode with 0.
    bool ok = codec->Open(pcm.get(), coded.get()) == 1;
    const uint32_t pcmBytes = static_cast<uint32_t>(kEmbeddedSample_size);
    uint32_t codedRoom = 0;
    ok = ok && codec->GetDstSize(pcmBytes, &codedRoom) == 1;
    // Size answers are estimates (MS ADPCM at 256-byte blocks needs more
    // than its answer for long buffers); no coded form here outgrows its PCM.
    codedRoom = std::max(codedRoom, pcmBytes);
    std::vector<uint8_t> codedBytes(codedRoom);
    ACMSTREAMHEADER enc = Header(kEmbeddedSample, pcmBytes, codedBytes.data(), codedRoom);
    ok = ok && codec->Encode(&enc) == 0;
    // The same codec object is opened again below with the formats swapped, now to decode.
    codec->Close();

    Format pcmOut = Format::Pcm(kRate);
    ok = ok && codec->Open(coded.get(), pcmOut.get()) == 1;
    uint32_t pcmRoom = 0;
    ok = ok && codec->GetDstSize(enc.cbDstLengthUsed, &pcmRoom) == 1;
    // Leaves room for twice the original PCM, in case decoding yields more than was encoded.
    pcmRoom = std::max(pcmRoom, 2 * pcmBytes);
    std::vector<uint8_t> decodedBytes(pcmRoom);
    // Passes on the bytes the encoder wrote, not the whole buffer. After a failed step that count
    // may be zero, but Decode is then skipped.
    ACMSTREAMHEADER dec = Header(codedBytes.data(), enc.cbDstLengthUsed, decodedBytes.data(), pcmRoom);
    ok = ok && codec->Decode(&dec) == 0;
    codec->Close();
    // Comes before the check of ok, so the codec is released on failure as well.
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
    if (!ok) {
        std::printf("%-16s failed\n", name);
        return false;
    }
    PrintResult(name, enc.cbSrcLengthUsed, enc.cbDstLengthUsed, SampleSamples(),
                ToSamples(decodedBytes, dec.cbDstLengthUsed));
    return true;
}

// Converts PCM between two rates with the PCM converter codec.
bool ConvertRate(IOrnAudio* codec, uint32_t fromRate, uint32_t toRate, const std::vector<uint8_t>& in,
                 std::vector<uint8_t>& out) {
    Format from = Format::Pcm(fromRate);
    Format to = Format::Pcm(toRate);
    uint32_t room = 0;
    if (codec->Open(from.get(), to.get()) != 1 || codec->GetDstSize(static_cast<uint32_t>(in.size()), &room) != 1) {
        return false;
    }
    out.assign(room, 0);
    ACMSTREAMHEADER h = Header(in.data(), static_cast<uint32_t>(in.size()), out.data(), room);
    const bool ok = codec->Encode(&h) == 0;
    // Trims the buffer to what was written, as the caller feeds it to the next conversion and
    // takes its size as the PCM length.
    out.resize(h.cbDstLengthUsed);
    // Close stands first so that it runs even when Encode has failed.
    return codec->Close() == 1 && ok;
}

// 8000 -> 16000 -> 8000 Hz through the PCM converter.
bool Resample() {
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_PCM, ORN_AUDIO_VERSION);
    if (codec == nullptr) {
        std::printf("%-16s not available\n", "PCM 8k-16k-8k");
        return false;
    }
    const std::vector<uint8_t> in(kEmbeddedSample, kEmbeddedSample + kEmbeddedSample_size);
    std::vector<uint8_t> wide, back;
    // The second conversion takes the first one's output and runs only if that succeeded; the
    // result is back at the sample's rate and can be compared with it.
    const bool ok = ConvertRate(codec, kRate, 2 * kRate, in, wide) && ConvertRate(codec, 2 * kRate, kRate, wide, back);
    OrnAudioRelease(codec, AUDIO_CODEC_PCM, ORN_AUDIO_VERSION);
    if (!ok) {
        std::printf("%-16s failed\n", "PCM 8k-16k-8k");
        return false;
    }
    // The middle size printed is that of the 16000 Hz PCM, as nothing is compressed here.
    PrintResult("PCM 8k-16k-8k", static_cast<uint32_t>(in.size()), static_cast<uint32_t>(wide.size()),
                SampleSamples(), ToSamples(back, static_cast<uint32_t>(back.size())));
    return true;
}

// Cleans the sample as 8000 Hz 8-bit audio on one denoise channel.
bool Denoise() {
    const std::vector<int16_t> samples = SampleSamples();
    std::vector<uint8_t> bytes(samples.size());
    // Shifts the signed range up and keeps the high byte: -32768 becomes 0, 0 becomes 128 and
    // 32767 becomes 255.
    for (size_t i = 0; i < samples.size(); ++i) bytes[i] = static_cast<uint8_t>((samples[i] + 32768) >> 8);
    const int32_t channel = KtDenoiseOpen(kRate, 0);
    if (channel < 0) return false;
    std::vector<uint8_t> cleaned(bytes.size());
    constexpr uint32_t kCallBytes = 320;  // 40 ms frames
    uint32_t processed = 0;
    // Only whole calls of 320 bytes are made and a shorter rest stays out: 1000 bytes give three
    // calls and 960 processed bytes.
    while (bytes.size() - processed >= kCallBytes) {
        const int32_t n = KtDenoiseProcess(channel, bytes.data() + processed, kCallBytes, cleaned.data() + processed);
        // An error or an empty result ends the loop; besides stopping early, this prevents
        // spinning without progress.
        if (n <= 0) break;
        processed += static_cast<uint32_t>(n);
    }
    KtDenoiseClose(channel);
    double before = 0, after = 0;
    // Sums energy around the 8-bit midpoint 128, over the processed part only, since the rest of
    // cleaned was never written.
    for (uint32_t i = 0; i < processed; ++i) {
        before += (bytes[i] - 128.0) * (bytes[i] - 128.0);
        after += (cleaned[i] - 128.0) * (cleaned[i] - 128.0);
    }
    // The level is relative to the input: half the amplitude is a quarter of the energy, about
    // -6.0 dB. Silent input would divide by zero and prints 0.0.
    std::printf("%-16s %6u bytes of 8-bit audio on channel %d, level %.1f dB after cleaning\n", "denoise 8k 8-bit",
                processed, channel, before > 0 ? 10 * std::log10(after / before) : 0.0);
    return processed > 0;
}

// Low byte first, as format records store their extra fields: 505 is 0x01F9 and becomes F9 01.
std::vector<uint8_t> Le16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

}  // namespace

int main() {
    std::printf("embedded sample: %zu bytes, %.2f s of %u Hz 16-bit mono speech\n", kEmbeddedSample_size,
                static_cast<double>(kEmbeddedSample_size) / 2 / kRate, kRate);
    // Each negated result adds 0 or 1, so the remaining checks still run after a failure, and one
    // failure is enough for exit status 1.
    int failures = 0;
    // A 256-byte mono block holds 500 samples, 2 in its 7-byte header and 2 in each further byte,
    // hence 8000 * 256 / 500 = 4096 bytes per second.
    failures += !RoundTrip("MS ADPCM", AUDIO_CODEC_MS_ADPCM, Format(2, 1, kRate, 4096, 256, 4));
    // Here the header takes 4 bytes and holds one sample: 252 * 2 + 1 = 505 per block, passed as
    // the extra field, and 8000 * 256 / 505 rounds down to 4055.
    failures += !RoundTrip("IMA ADPCM", AUDIO_CODEC_IMA_ADPCM, Format(0x11, 1, kRate, 4055, 256, 4, Le16(505)));
    // A-law and mu-law share one codec type and are told apart by the format tag alone; both store
    // one byte per sample.
    failures += !RoundTrip("G.711 A-law", AUDIO_CODEC_G711, Format(6, 1, kRate, kRate, 1, 8));
    failures += !RoundTrip("G.711 mu-law", AUDIO_CODEC_G711, Format(7, 1, kRate, kRate, 1, 8));
    // Bits per sample set the bit rate: 3 bits at 8000 Hz are 3000 bytes per second, or 24 kbit/s,
    // in blocks of 240 * 3 / 8 = 90 bytes. 240 samples fill whole bytes at each of these widths.
    for (const uint16_t bits : {2, 3, 4, 5}) {
        // Blocks of 240 samples (30 ms).
        const uint16_t blockAlign = static_cast<uint16_t>(240 * bits / 8);
        const std::string name = "G.726 " + std::to_string(bits * 8) + " kbit/s";
        failures += !RoundTrip(name.c_str(), AUDIO_CODEC_G726,
                               Format(0x64, 1, kRate, bits * kRate / 8, blockAlign, bits, Le16(240)));
    }
    failures += !RoundTrip("AAC 16 kbit/s", AUDIO_CODEC_AAC, Format(0x4147, 1, kRate, 2000, 1, 16));
    failures += !Resample();
    failures += !Denoise();
    return failures == 0 ? 0 : 1;
}
