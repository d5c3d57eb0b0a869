#include "codec_catalog.h"

#include <algorithm>
#include <array>

#include "codec/sampling_frequencies.h"
#include "core/format_tags.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

using namespace core;  // the format tags

// The telephony codecs run at 8000 Hz: G.726 mono, G.711 one or two
// channels (one party each, coded channel by channel).
constexpr uint32_t kTelephonyRate = 8000;
// The other codecs take one or two channels (PCM any number).
constexpr uint16_t kMostChannels = 2;
// AAC rates: the sampling-frequency table's entries, index 0 to this.
constexpr uint32_t kLastAacRateIndex = 12;
// G.726 blocks: 240 samples (30 ms) per block.
constexpr int32_t kG726BlockSamples = 240;
// MS ADPCM's seven standard predictor coefficient pairs (coef1, coef2).
constexpr std::array<std::array<int32_t, 2>, 7> kMsAdpcmCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
// Header bytes per channel of an ADPCM block: IMA (predictor, index) and MS
// (predictor index, delta, two samples).
constexpr uint32_t kImaHeaderBytes = 4;
constexpr uint32_t kMsHeaderBytes = 7;
// AAC-LC frames: 1024 samples per channel.
constexpr uint32_t kAacFrameSamples = 1024;
// Highest default AAC bit rate per channel.
constexpr uint32_t kAacMaxDefaultBitRate = 64000;

// ADPCM block bytes per channel, growing with the rate as usual: 256 up to
// 11025 Hz, 512 up to 22050 Hz, 1024 above.
uint16_t AdpcmBlockAlign(const PcmShape& input) {
    const uint32_t perChannel = input.rate <= 11025 ? 256 : input.rate <= 22050 ? 512 : 1024;
    return static_cast<uint16_t>(perChannel * input.channels);
}

uint32_t ImaSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    return (blockAlign - kImaHeaderBytes * channels) * 8 / (4 * channels) + 1;
}

uint32_t MsSamplesPerBlock(uint32_t blockAlign, uint32_t channels) {
    return (blockAlign - kMsHeaderBytes * channels) * 2 / channels + 2;
}

FormatRecord ImaFormat(const PcmShape& input) {
    const uint16_t blockAlign = AdpcmBlockAlign(input);
    const uint32_t samples = ImaSamplesPerBlock(blockAlign, input.channels);
    return FormatRecord(kTagImaAdpcm, input.channels, input.rate, input.rate * blockAlign / samples, blockAlign, 4,
                        Words16({static_cast<int32_t>(samples)}));
}

FormatRecord MsAdpcmFormat(const PcmShape& input) {
    const uint16_t blockAlign = AdpcmBlockAlign(input);
    const uint32_t samples = MsSamplesPerBlock(blockAlign, input.channels);
    std::vector<int32_t> extra = {static_cast<int32_t>(samples), static_cast<int32_t>(kMsAdpcmCoefficients.size())};
    for (const auto& pair : kMsAdpcmCoefficients) extra.insert(extra.end(), pair.begin(), pair.end());
    return FormatRecord(kTagMsAdpcm, input.channels, input.rate, input.rate * blockAlign / samples, blockAlign, 4,
                        Words16(extra));
}

}  // namespace

const std::vector<CodecSpec>& Codecs() {
    static const std::vector<CodecSpec> codecs = {
        {"pcm", AUDIO_CODEC_PCM, kTagPcm, 0, "PCM 16-bit"},
        {"ima", AUDIO_CODEC_IMA_ADPCM, kTagImaAdpcm, 4, "IMA ADPCM"},
        {"msadpcm", AUDIO_CODEC_MS_ADPCM, kTagMsAdpcm, 4, "MS ADPCM"},
        {"alaw", AUDIO_CODEC_G711, kTagALaw, 8, "G.711 A-law"},
        {"ulaw", AUDIO_CODEC_G711, kTagMuLaw, 8, "G.711 mu-law"},
        {"g726-16", AUDIO_CODEC_G726, kTagG726, 2, "G.726 16k"},
        {"g726-24", AUDIO_CODEC_G726, kTagG726, 3, "G.726 24k"},
        {"g726-32", AUDIO_CODEC_G726, kTagG726, 4, "G.726 32k"},
        {"g726-40", AUDIO_CODEC_G726, kTagG726, 5, "G.726 40k"},
        {"aac", AUDIO_CODEC_AAC, kTagAac, 0, "AAC-LC"},
    };
    return codecs;
}

const CodecSpec* FindCodec(const std::string& name) {
    for (const CodecSpec& codec : Codecs()) {
        if (name == codec.name) return &codec;
    }
    return nullptr;
}

std::string CodecNames() {
    std::string names;
    for (const CodecSpec& codec : Codecs()) names += (names.empty() ? "" : ", ") + std::string(codec.name);
    return names;
}

namespace {

// The AAC rate nearest to `rate`.
uint32_t NearestAacRate(uint32_t rate) {
    uint32_t best = codec::SamplingFrequency(0);
    for (uint32_t i = 1; i <= kLastAacRateIndex; ++i) {
        const uint32_t r = codec::SamplingFrequency(i);
        if (std::max(r, rate) - std::min(r, rate) < std::max(best, rate) - std::min(best, rate)) best = r;
    }
    return best;
}

std::string AacRates() {
    std::string rates;
    for (uint32_t i = kLastAacRateIndex + 1; i-- > 0;) {
        rates += std::to_string(codec::SamplingFrequency(i)) + (i == 0 ? " Hz" : ", ");
    }
    return rates;
}

}  // namespace

std::string CodecShapeNeed(const CodecSpec& codec) {
    switch (codec.type) {
        case AUDIO_CODEC_G711:
            return "1 or 2 channels at 8000 Hz only";
        case AUDIO_CODEC_G726:
            return "8000 Hz mono only";
        case AUDIO_CODEC_PCM:
            return "any rate and channels";
        case AUDIO_CODEC_AAC:
            return "1 or 2 channels at " + AacRates();
        default:
            return "1 or 2 channels at any rate";
    }
}

PcmShape CodecInputShape(const CodecSpec& codec, const PcmShape& source, std::optional<uint32_t> rate,
                         std::optional<uint16_t> channels) {
    const std::string name = codec.name;
    switch (codec.type) {
        case AUDIO_CODEC_G711:
            if (rate.value_or(kTelephonyRate) != kTelephonyRate || channels.value_or(1) > kMostChannels) {
                throw UsageError(name + " takes " + CodecShapeNeed(codec));
            }
            return PcmShape{channels.value_or(std::min(source.channels, kMostChannels)), kTelephonyRate, 16};
        case AUDIO_CODEC_G726:
            if (rate.value_or(kTelephonyRate) != kTelephonyRate || channels.value_or(1) != 1) {
                throw UsageError(name + " takes " + CodecShapeNeed(codec));
            }
            return PcmShape{1, kTelephonyRate, 16};
        case AUDIO_CODEC_PCM:
            return PcmShape{channels.value_or(source.channels), rate.value_or(source.rate), 16};
        case AUDIO_CODEC_AAC:
            if (rate && codec::SamplingFrequencyIndex(*rate) < 0) {
                throw UsageError(name + " takes " + CodecShapeNeed(codec));
            }
            return PcmShape{channels.value_or(std::min(source.channels, kMostChannels)),
                            rate.value_or(NearestAacRate(source.rate)), 16};
        default:
            return PcmShape{channels.value_or(std::min(source.channels, kMostChannels)), rate.value_or(source.rate),
                            16};
    }
}

FormatRecord CodedFormat(const CodecSpec& codec, const PcmShape& input, uint32_t bitRate) {
    switch (codec.type) {
        case AUDIO_CODEC_IMA_ADPCM:
            return ImaFormat(input);
        case AUDIO_CODEC_MS_ADPCM:
            return MsAdpcmFormat(input);
        case AUDIO_CODEC_G711:
            return FormatRecord(codec.tag, input.channels, input.rate, input.rate * input.channels, input.channels, 8);
        case AUDIO_CODEC_G726: {
            const uint16_t blockAlign = static_cast<uint16_t>(kG726BlockSamples * codec.codeBits / 8);
            return FormatRecord(codec.tag, 1, input.rate, input.rate * codec.codeBits / 8, blockAlign, codec.codeBits,
                                Words16({kG726BlockSamples}));
        }
        case AUDIO_CODEC_AAC: {
            const uint32_t rate =
                bitRate != 0 ? bitRate : std::min(input.rate * 2, kAacMaxDefaultBitRate) * input.channels;
            return FormatRecord(codec.tag, input.channels, input.rate, rate / 8, 1, 16);
        }
        default:
            return FormatRecord::Pcm(input);
    }
}

uint32_t PcmBlockBytes(const CodecSpec& codec, const FormatRecord& coded, const PcmShape& input) {
    const WAVEFORMATEX& f = coded.fields();
    switch (codec.type) {
        case AUDIO_CODEC_IMA_ADPCM:
            return ImaSamplesPerBlock(f.nBlockAlign, f.nChannels) * input.BlockAlign();
        case AUDIO_CODEC_MS_ADPCM:
            return MsSamplesPerBlock(f.nBlockAlign, f.nChannels) * input.BlockAlign();
        case AUDIO_CODEC_G726:
            return kG726BlockSamples * input.BlockAlign();
        case AUDIO_CODEC_AAC:
            return kAacFrameSamples * input.BlockAlign();
        default:
            return input.BlockAlign();
    }
}

}  // namespace zv::tool
