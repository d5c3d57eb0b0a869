// Recordings of every format the WAV reader takes, made at test time by our
// encoders and libgsm from the embedded speech sample, with long silences.
#pragma once

#include <gsm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/orn_aac.h"
#include "core/g711.h"
#include "core/g72x_state.h"
#include "core/ima_adpcm_block_coder.h"
#include "core/ms_adpcm_block_coder.h"
#include "wav_fixture.h"
#include "wav_reader_support.h"

namespace zv::test {

inline constexpr uint32_t kSpeechRate = 8000;

// Speech of the embedded sample, held to `rate` and `channels` (the second
// channel a little later), in runs of `speech` seconds, each followed by
// `silence` seconds, `seconds` in all.
inline std::vector<int16_t> Recording(uint32_t rate, uint16_t channels, double seconds, double speech, double silence) {
    static const std::vector<int16_t> sample = Samples16(ReadFixture("../../tools/sample/speech_8k.raw"));
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> pcm(frames * channels, 0);
    const double period = speech + silence;
    for (size_t i = 0; i < frames && !sample.empty(); ++i) {
        const double t = static_cast<double>(i) / rate;
        if (std::fmod(t, period) >= speech) continue;
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const size_t at = static_cast<size_t>((t + 0.37 * ch) * kSpeechRate) % sample.size();
            pcm[i * channels + ch] = sample[at];
        }
    }
    return pcm;
}

inline Bytes Pcm16Wave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    Bytes data(pcm.size() * 2);
    std::memcpy(data.data(), pcm.data(), data.size());
    return WaveFile(PcmFormat(rate, channels, 16), data);
}

inline Bytes Pcm8Wave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels) {
    Bytes data;
    for (const int16_t s : pcm) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    return WaveFile(PcmFormat(rate, channels, 8), data);
}

// G.711 under its tag, or mu-law under the private tag.
inline Bytes LawWave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint16_t tag) {
    const bool alaw = tag == 6;
    Bytes data(pcm.size());
    const int32_t count = static_cast<int32_t>(pcm.size());
    if (alaw) {
        core::LinearToALaw(pcm.data(), count, data.data());
    } else {
        core::LinearToMuLaw(pcm.data(), count, data.data());
    }
    return WaveFile(FormatRecord(tag, channels, rate, rate * channels, channels, 8), data, {});
}

inline Bytes ImaWave(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint16_t align) {
    const int32_t perBlock = core::ImaAdpcmBlockCoder::SamplesPerBlock(align, channels);
    core::ImaAdpcmBlockCoder coder;
    Bytes data;
    const size_t frames = pcm.size() / channels;
    for (size_t at = 0; at < frames; at += perBlock) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(perBlock, frames - at));
        Bytes block(align, 0);
        data.insert(data.end(), block.begin(),
                    block.begin() + coder.EncodeBlock(pcm.data() + at * channels, n, channels, block.data()));
    }
    Bytes extra;
    PutLe16(extra, static_cast<uint32_t>(perBlock));
    return WaveFile(FormatRecord(17, channels, rate, align * rate / perBlock, align, 4), data, extra);
}

inline Bytes MsAdpcmWave(std::vector<int16_t> pcm, uint32_t rate, uint16_t channels, uint16_t align) {
    const int32_t perBlock = core::MsAdpcmBlockCoder::SamplesPerBlock(align, channels);
    pcm.resize((pcm.size() / channels + perBlock - 1) / perBlock * perBlock * channels, 0);
    core::MsAdpcmBlockCoder coder;
    Bytes data(pcm.size() / channels / perBlock * align);
    for (size_t b = 0; b < data.size() / align; ++b) {
        coder.EncodeBlock(pcm.data() + b * perBlock * channels, channels, align, data.data() + b * align);
    }
    return WaveFile(FormatRecord(2, channels, rate, align * rate / perBlock, align, 4), data,
                    MsAdpcmExtra(static_cast<uint16_t>(perBlock)));
}

// G.726 code words packed least significant bit first under tag 100 or
// the private tag, and `cut` bytes of a last code group cut short.
inline Bytes G726Wave(const std::vector<int16_t>& pcm, uint32_t kbps, uint16_t tag = 100, uint32_t cut = 0) {
    core::g72x_state coder;
    coder.Init(static_cast<int32_t>(kbps / 8));
    Bytes data(pcm.size());
    data.resize(static_cast<size_t>(coder.EncodeBuffer(pcm.data(), static_cast<int32_t>(pcm.size()), data.data())));
    data.resize(data.size() + cut, 0);
    return WaveFile(FormatRecord(tag, 1, 8000, kbps * 125, 1, static_cast<uint16_t>(kbps / 8)), data, {});
}

// GSM 06.10 by libgsm in the WAV #49 packing: two frames a 65-byte block.
inline Bytes GsmWave(std::vector<int16_t> pcm) {
    pcm.resize((pcm.size() + 319) / 320 * 320, 0);
    gsm handle = gsm_create();
    int wav49 = 1;
    gsm_option(handle, GSM_OPT_WAV49, &wav49);
    Bytes data(pcm.size() / 320 * 65);
    for (size_t b = 0; b < data.size() / 65; ++b) {
        gsm_encode(handle, pcm.data() + b * 320, data.data() + b * 65);
        gsm_encode(handle, pcm.data() + b * 320 + 160, data.data() + b * 65 + 32);
    }
    gsm_destroy(handle);
    Bytes extra;
    PutLe16(extra, 320);
    return WaveFile(FormatRecord(49, 1, 8000, 1625, 65, 0), data, extra);
}

// AAC-LC by our encoder, in a record with the byte rate of the bit rate.
inline Bytes AacWaveOf(const std::vector<int16_t>& pcm, uint32_t rate, uint16_t channels, uint32_t kbps) {
    codec::COrnAAC encoder;
    WAVEFORMATEX in = PcmFormat(rate, channels, 16);
    WAVEFORMATEX out = AacFormat(rate, channels, kbps * 125);
    if (encoder.Open(&in, &out) != 1) return {};
    Bytes stream(pcm.size() * 2 + 65536);
    ACMSTREAMHEADER h = StreamHeader(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), stream.data(),
                                     static_cast<uint32_t>(stream.size()));
    if (encoder.Encode(&h) != 0) return {};
    stream.resize(h.cbDstLengthUsed);
    return AacWave(AdtsFrames(stream), rate, channels, kbps * 125);
}

inline Bytes FixtureFile(const char* name) { return ReadFixture(name); }

// A recording's "data" chunk repeated to `times` its length, in its own record.
inline Bytes Repeated(const char* name, uint32_t times) {
    WavFixture wav = ReadWavFixture(name);
    Bytes data;
    for (uint32_t i = 0; i < times; ++i) data.insert(data.end(), wav.data.begin(), wav.data.end());
    const Bytes extra(wav.format.begin() + sizeof(WAVEFORMATEX), wav.format.end());
    return WaveFile(*wav.record(), data, extra);
}

// A recording made once for all the tests of a program, by its name.
inline const Bytes& MadeOnce(const std::string& name, const std::function<Bytes()>& make) {
    static std::map<std::string, Bytes> made;
    Bytes& file = made[name];
    if (file.empty()) file = make();
    return file;
}

}  // namespace zv::test
