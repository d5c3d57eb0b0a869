// Command-line tool: runs the library's codecs over the embedded speech
// sample (8000 Hz, 16-bit mono) and prints what each did.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zidovave/zidovave.h"

extern const uint8_t kEmbeddedSample[];
extern const size_t kEmbeddedSample_size;

namespace {

constexpr uint32_t kRate = 8000;

WAVEFORMATEX PcmRecord(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

ACMSTREAMHEADER Header(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(src);
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    return h;
}

// Signal-to-noise ratio in dB of `decoded` against the first samples of `reference`.
double SnrDb(const int16_t* reference, const std::vector<int16_t>& decoded) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const double d = static_cast<double>(reference[i]) - decoded[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        noise += d * d;
    }
    return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// Encodes the sample with the codec, decodes it again and reports sizes and SNR.
bool RoundTrip(const char* name, AudioCodecType type, WAVEFORMATEX* coded) {
    IOrnAudio* codec = OrnAudioCreate(type, ORN_AUDIO_VERSION);
    if (codec == nullptr) {
        std::printf("%-10s not available\n", name);
        return false;
    }
    WAVEFORMATEX pcm = PcmRecord(kRate, 1, 16);
    bool ok = codec->Open(&pcm, coded) == 1;
    const uint32_t pcmBytes = static_cast<uint32_t>(kEmbeddedSample_size);
    uint32_t codedRoom = 0;
    ok = ok && codec->GetDstSize(pcmBytes, &codedRoom) == 1;
    // The size answer is an estimate (MS ADPCM at 256-byte blocks needs more
    // than it for long buffers); no coded form here is larger than its PCM.
    codedRoom = std::max(codedRoom, pcmBytes);
    std::vector<uint8_t> codedBytes(codedRoom);
    ACMSTREAMHEADER enc = Header(kEmbeddedSample, pcmBytes, codedBytes.data(), codedRoom);
    ok = ok && codec->Encode(&enc) == 0;
    codec->Close();

    WAVEFORMATEX pcmOut = PcmRecord(kRate, 1, 16);
    ok = ok && codec->Open(coded, &pcmOut) == 1;
    uint32_t pcmRoom = 0;
    ok = ok && codec->GetDstSize(enc.cbDstLengthUsed, &pcmRoom) == 1;
    std::vector<uint8_t> decodedBytes(pcmRoom);
    ACMSTREAMHEADER dec = Header(codedBytes.data(), enc.cbDstLengthUsed, decodedBytes.data(), pcmRoom);
    ok = ok && codec->Decode(&dec) == 0;
    codec->Close();
    OrnAudioRelease(codec, type, ORN_AUDIO_VERSION);
    if (!ok) {
        std::printf("%-10s failed\n", name);
        return false;
    }
    std::vector<int16_t> decoded(dec.cbDstLengthUsed / 2);
    std::memcpy(decoded.data(), decodedBytes.data(), decoded.size() * 2);
    std::printf("%-10s %7u PCM bytes -> %6u coded bytes -> %7u PCM bytes, SNR %.1f dB\n", name,
                enc.cbSrcLengthUsed, enc.cbDstLengthUsed, dec.cbDstLengthUsed,
                SnrDb(reinterpret_cast<const int16_t*>(kEmbeddedSample), decoded));
    return true;
}

WAVEFORMATEX MsAdpcmRecord() {
    WAVEFORMATEX f{};
    f.wFormatTag = 2;
    f.nChannels = 1;
    f.nSamplesPerSec = kRate;
    f.nBlockAlign = 256;
    f.wBitsPerSample = 4;
    f.nAvgBytesPerSec = 4096;
    return f;
}

}  // namespace

int main() {
    std::printf("embedded sample: %zu bytes, %.2f s of %u Hz 16-bit mono speech\n", kEmbeddedSample_size,
                static_cast<double>(kEmbeddedSample_size) / 2 / kRate, kRate);
    int failures = 0;
    WAVEFORMATEX msAdpcm = MsAdpcmRecord();
    failures += RoundTrip("MS ADPCM", AUDIO_CODEC_MS_ADPCM, &msAdpcm) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}
