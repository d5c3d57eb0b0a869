// WAV recordings made by independent tools, read through the exports: the
// samples of each format's reference decoder, the same bytes whatever the
// request size and output format, and seeks that land on a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "wav_fixture.h"
#include "wav_reader_support.h"

namespace zv::test {
namespace {

// kPlain: the "data" chunk of a WAVE_FORMAT_EXTENSIBLE fixture under the
// plain tag of its sub-format.
enum class Wrap { kNone, kG726, kAac, kPlain };

struct Recording {
    const char* name;
    const char* file;       // a WAV fixture, or the stream a WAV is made around
    const char* reference;  // the reference decoder's PCM, or for AAC its digest
    Wrap wrap;
    uint32_t param;         // G.726: kbit/s; AAC: sampling rate
    uint16_t channels;      // AAC
    bool blocksIndependent; // every block decodes on its own
};

const Recording kRecordings[] = {
    {"pcm16_ffmpeg_mono", "wav/pcm16_ffmpeg_mono.wav", "acm/speech_mono.raw", Wrap::kNone, 0, 0, true},
    {"pcm16_sox_stereo", "wav/pcm16_sox_stereo.wav", "acm/speech_stereo.raw", Wrap::kNone, 0, 0, true},
    {"pcm16_ffmpeg_extensible", "wav/pcm16_ffmpeg_extensible.wav", "acm/speech_stereo.raw", Wrap::kNone, 0, 0, true},
    {"pcm8_ffmpeg_stereo", "wav/pcm8_ffmpeg_stereo.wav", "wav/pcm8_ffmpeg_stereo.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"pcm8_sox_mono", "wav/pcm8_sox_mono.wav", "wav/pcm8_sox_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"ima_ffmpeg_mono", "acm/ima_ffmpeg_mono.wav", "acm/ima_ffmpeg_mono.sox.raw", Wrap::kNone, 0, 0, true},
    {"ima_ffmpeg_stereo", "acm/ima_ffmpeg_stereo.wav", "acm/ima_ffmpeg_stereo.sox.raw", Wrap::kNone, 0, 0, true},
    {"ima_sox_mono", "acm/ima_sox_mono.wav", "acm/ima_sox_mono.sox.raw", Wrap::kNone, 0, 0, true},
    {"ima_sox_stereo", "acm/ima_sox_stereo.wav", "acm/ima_sox_stereo.sox.raw", Wrap::kNone, 0, 0, true},
    {"msadpcm_ffmpeg_mono", "acm/msadpcm_ffmpeg_mono.wav", "acm/msadpcm_ffmpeg_mono.ffmpeg.raw", Wrap::kNone, 0, 0,
     true},
    {"msadpcm_ffmpeg_stereo", "acm/msadpcm_ffmpeg_stereo.wav", "acm/msadpcm_ffmpeg_stereo.ffmpeg.raw", Wrap::kNone, 0,
     0, true},
    {"msadpcm_sox_mono", "acm/msadpcm_sox_mono.wav", "acm/msadpcm_sox_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"msadpcm_sox_stereo", "acm/msadpcm_sox_stereo.wav", "acm/msadpcm_sox_stereo.ffmpeg.raw", Wrap::kNone, 0, 0,
     true},
    {"alaw_ffmpeg_mono", "acm/alaw_ffmpeg_mono.wav", "acm/alaw_ffmpeg_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"alaw_sox_stereo", "acm/alaw_sox_stereo.wav", "acm/alaw_sox_stereo.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"mulaw_ffmpeg_stereo", "acm/mulaw_ffmpeg_stereo.wav", "acm/mulaw_ffmpeg_stereo.ffmpeg.raw", Wrap::kNone, 0, 0,
     true},
    {"mulaw_sox_mono", "acm/mulaw_sox_mono.wav", "acm/mulaw_sox_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"pcm24_ffmpeg_mono", "wav/pcm24_ffmpeg_mono.wav", "wav/pcm24_ffmpeg_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"pcm24_plain_mono", "wav/pcm24_ffmpeg_mono.wav", "wav/pcm24_ffmpeg_mono.ffmpeg.raw", Wrap::kPlain, 0, 0, true},
    {"pcm32_ffmpeg_stereo", "wav/pcm32_ffmpeg_stereo.wav", "wav/pcm32_ffmpeg_stereo.ffmpeg.raw", Wrap::kNone, 0, 0,
     true},
    {"pcm32_plain_stereo", "wav/pcm32_ffmpeg_stereo.wav", "wav/pcm32_ffmpeg_stereo.ffmpeg.raw", Wrap::kPlain, 0, 0,
     true},
    {"float32_ffmpeg_16k_mono", "wav/float32_ffmpeg_16k_mono.wav", "wav/float32_ffmpeg_16k_mono.ffmpeg.raw",
     Wrap::kNone, 0, 0, true},
    {"float32_plain_16k_mono", "wav/float32_ffmpeg_16k_mono.wav", "wav/float32_ffmpeg_16k_mono.ffmpeg.raw",
     Wrap::kPlain, 0, 0, true},
    {"float64_ffmpeg_4k_mono", "wav/float64_ffmpeg_4k_mono.wav", "wav/float64_ffmpeg_4k_mono.ffmpeg.raw",
     Wrap::kNone, 0, 0, true},
    {"float64_plain_4k_mono", "wav/float64_ffmpeg_4k_mono.wav", "wav/float64_ffmpeg_4k_mono.ffmpeg.raw",
     Wrap::kPlain, 0, 0, true},
    {"pcm24_ffmpeg_1k_6ch", "wav/pcm24_ffmpeg_1k_6ch.wav", "wav/pcm24_ffmpeg_1k_6ch.ffmpeg.raw", Wrap::kNone, 0, 0,
     true},
    {"pcm24_ffmpeg_384k_mono", "wav/pcm24_ffmpeg_384k_mono.wav", "wav/pcm24_ffmpeg_384k_mono.ffmpeg.raw",
     Wrap::kNone, 0, 0, true},
    {"rf64_ffmpeg_mono", "wav/rf64_ffmpeg_mono.wav", "wav/rf64_ffmpeg_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"pcm20in24_mono", "wav/pcm20in24_mono.wav", "wav/pcm20in24_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"pcm12in16_mono", "wav/pcm12in16_mono.wav", "wav/pcm12in16_mono.ffmpeg.raw", Wrap::kNone, 0, 0, true},
    {"gsm_sox_22050_mono", "acm/gsm_sox_22050_mono.wav", "acm/gsm_sox_22050_mono.ffmpeg.raw", Wrap::kNone, 0, 0,
     false},
    {"gsm_sox_44100_mono", "acm/gsm_sox_44100_mono.wav", "acm/gsm_sox_44100_mono.ffmpeg.raw", Wrap::kNone, 0, 0,
     false},
    {"g726_16k", "acm/g726le_16k.g726", "acm/g726le_16k.spandsp.raw", Wrap::kG726, 16, 1, false},
    {"g726_24k", "acm/g726le_24k.g726", "acm/g726le_24k.spandsp.raw", Wrap::kG726, 24, 1, false},
    {"g726_32k", "acm/g726le_32k.g726", "acm/g726le_32k.spandsp.raw", Wrap::kG726, 32, 1, false},
    {"g726_40k", "acm/g726le_40k.g726", "acm/g726le_40k.spandsp.raw", Wrap::kG726, 40, 1, false},
    {"aac_8k_mono", "aac/speech_8k_mono_16k.aac", "aac/speech_8k_mono_16k.faad.txt", Wrap::kAac, 8000, 1, false},
    {"aac_16k_mono", "aac/speech_16k_mono.aac", "aac/speech_16k_mono.faad.txt", Wrap::kAac, 16000, 1, false},
    {"aac_44k_stereo", "aac/speech_sine_44k_stereo_128k.aac", "aac/speech_sine_44k_stereo_128k.faad.txt", Wrap::kAac,
     44100, 2, false},
};

// A G.726 code stream (least significant bit first) under tag 100.
Bytes G726Wave(const Bytes& codes, uint32_t kbps) {
    WAVEFORMATEX f{};
    f.wFormatTag = 100;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = kbps * 125;
    f.nBlockAlign = 1;
    f.wBitsPerSample = static_cast<uint16_t>(kbps / 8);
    return WaveFile(f, codes);
}

// The extensible fixture's record under its sub-format's tag, no extra bytes.
Bytes PlainWave(const std::string& fixture) {
    WavFixture wav = ReadWavFixture(fixture);
    WAVEFORMATEX f = *wav.record();
    const uint8_t* extra = wav.format.data() + sizeof(WAVEFORMATEX);
    f.wFormatTag = static_cast<uint16_t>(extra[6] | (extra[7] << 8));
    return WaveFile(f, wav.data);
}

// The recording as a WAV file; wrapped streams go to the temporary folder.
std::string RecordingPath(const Recording& r) {
    switch (r.wrap) {
        case Wrap::kG726:
            return WriteTemp(std::string(r.name) + ".wav", G726Wave(ReadFixture(r.file), r.param));
        case Wrap::kAac:
            return WriteTemp(std::string(r.name) + ".wav", AacWave(AdtsFrames(ReadFixture(r.file)), r.param, r.channels));
        case Wrap::kPlain:
            return WriteTemp(std::string(r.name) + ".wav", PlainWave(r.file));
        case Wrap::kNone:
            break;
    }
    return FixturePath(r.file);
}

// The file's own format record, as the reader hands it out.
struct Layout {
    WAVEFORMATEX format{};
    uint32_t samplesPerBlock = 1;
};

Layout RawLayout(Reader& reader) {
    Layout layout;
    WAVEFORMATEX* record = nullptr;
    uint32_t size = 0;
    if (KtAudioGetRawDataFormat(reader.get(), &record, &size) != 1) return layout;
    layout.format = *record;
    // IMA and MS ADPCM: the extra bytes start with the samples per block.
    if ((record->wFormatTag == 2 || record->wFormatTag == 17) && record->cbSize >= 2) {
        const auto* extra = reinterpret_cast<const uint8_t*>(record) + sizeof(WAVEFORMATEX);
        layout.samplesPerBlock = extra[0] | (extra[1] << 8);
    }
    return layout;
}

class WavInterop : public testing::TestWithParam<Recording> {
protected:
    void SetUp() override {
        path_ = RecordingPath(GetParam());
        Reader probe(path_, 1, 8000, 16);
        ASSERT_TRUE(probe.opened()) << path_;
        layout_ = RawLayout(probe);
        ASSERT_NE(layout_.format.nChannels, 0);
    }
    uint16_t channels() const { return layout_.format.nChannels; }
    uint32_t rate() const { return layout_.format.nSamplesPerSec; }

    std::string path_;
    Layout layout_;
};

TEST_P(WavInterop, GivesTheReferenceDecodersSamples) {
    Reader reader(path_, channels(), rate(), 16);
    ASSERT_TRUE(reader.opened());
    const Bytes pcm = reader.ReadAll(4000);
    if (GetParam().wrap == Wrap::kAac) {
        const ReferenceDigest reference = ReadDigest(GetParam().reference);
        ASSERT_NE(reference.samples, 0u);
        EXPECT_EQ(pcm.size(), reference.samples * 2);
        EXPECT_EQ(Fnv1a64(pcm.data(), pcm.size()), reference.hash);
        return;
    }
    const Bytes reference = ReadFixture(GetParam().reference);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(pcm.size(), reference.size());
    if (GetParam().wrap == Wrap::kG726) {
        const std::vector<int16_t> ours = Samples16(pcm), spandsp = Samples16(reference);
        size_t wrapped = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            if (ours[i] == spandsp[i]) continue;
            EXPECT_TRUE(SpandspWrapped(ours[i], spandsp[i])) << "sample " << i << ": " << ours[i] << " vs " << spandsp[i];
            ++wrapped;
        }
        EXPECT_LE(wrapped, ours.size() / 200);
        return;
    }
    const auto mismatch = std::mismatch(pcm.begin(), pcm.end(), reference.begin());
    EXPECT_TRUE(mismatch.first == pcm.end()) << "first difference at byte " << mismatch.first - pcm.begin();
}

// FFmpeg's WAVE_FORMAT_EXTENSIBLE file decodes as its PCM sub-format (in the
// table above), while raw access hands out the file's own record.
TEST(WavExtensible, RawAccessKeepsTheFilesOwnRecord) {
    Reader reader(FixturePath("wav/pcm16_ffmpeg_extensible.wav"), 2, 8000, 16);
    ASSERT_TRUE(reader.opened());
    WAVEFORMATEX* record = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(KtAudioGetRawDataFormat(reader.get(), &record, &size), 1);
    EXPECT_EQ(record->wFormatTag, 0xFFFE);
    EXPECT_EQ(record->cbSize, 22);
    EXPECT_EQ(size, 18u + 22u);
    const auto* extra = reinterpret_cast<const uint8_t*>(record) + sizeof(WAVEFORMATEX);
    EXPECT_EQ(extra[2], 5);  // channel mask: front left, front centre
    EXPECT_EQ(extra[6], 1);  // sub-format PCM
}

// Fewer channels out than the file holds are means of its channels, channel
// c going to output channel c mod n: mono of a call recording holds both
// parties, stereo of six channels alternates them. FFmpeg's decoding of
// every channel, mixed so, is the reference.
TEST(WavMixdown, FewerChannelsAreMeansOfTheFilesChannels) {
    struct Case {
        const char* file;
        const char* reference;
        uint16_t fileChannels;
        uint32_t rate;
    };
    const Case cases[] = {
        {"wav/pcm32_ffmpeg_stereo.wav", "wav/pcm32_ffmpeg_stereo.ffmpeg.raw", 2, 8000},
        {"wav/pcm24_ffmpeg_1k_6ch.wav", "wav/pcm24_ffmpeg_1k_6ch.ffmpeg.raw", 6, 1000},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> all = Samples16(ReadFixture(c.reference));
        ASSERT_FALSE(all.empty()) << c.reference;
        for (const uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
            if (channels >= c.fileChannels) continue;
            std::vector<int16_t> expected;
            for (size_t frame = 0; frame < all.size(); frame += c.fileChannels) {
                for (uint16_t k = 0; k < channels; ++k) {
                    int32_t sum = 0, count = 0;
                    for (uint16_t ch = k; ch < c.fileChannels; ch += channels, ++count) sum += all[frame + ch];
                    expected.push_back(static_cast<int16_t>(sum / count));
                }
            }
            Reader reader(FixturePath(c.file), channels, c.rate, 16);
            ASSERT_TRUE(reader.opened()) << c.file;
            EXPECT_EQ(Samples16(reader.ReadAll(4000)), expected) << c.file << " to " << channels << " channels";
        }
    }
}

struct Output {
    uint32_t rate;
    uint16_t bits, channels;
};

constexpr Output kOutputs[] = {{8000, 8, 1},  {8000, 8, 2},  {8000, 16, 1},  {8000, 16, 2},
                               {16000, 8, 1}, {16000, 8, 2}, {16000, 16, 1}, {16000, 16, 2}};

std::string Describe(const Output& o) {
    return std::to_string(o.rate) + " Hz " + std::to_string(o.bits) + "-bit " + std::to_string(o.channels) + " ch";
}

// Reads to the end with requests of the sizes in turn; a request smaller
// than a sample frame delivers nothing and is not the end.
Bytes ReadInTurns(Reader& reader, const std::vector<uint32_t>& sizes) {
    Bytes out, buffer(*std::max_element(sizes.begin(), sizes.end()));
    uint32_t got = 0;
    for (size_t turn = 0, idle = 0; idle < sizes.size(); ++turn) {
        const uint32_t size = sizes[turn % sizes.size()];
        if (KtAudioReadData(reader.get(), buffer.data(), size, &got) == 1 && got > 0) {
            EXPECT_LE(got, size);
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
            idle = 0;
        } else {
            ++idle;
        }
    }
    return out;
}

// The reader carries both stages across buffers and calls: the bytes do not
// depend on the request sizes, and nothing of the audio is lost at the end.
TEST_P(WavInterop, SameBytesWhateverTheRequestSize) {
    const Bytes own = Reader(path_, channels(), rate(), 16).ReadAll(4000);
    const double frames = static_cast<double>(own.size()) / (2 * channels());
    ASSERT_GT(frames, 0);
    for (const Output& o : kOutputs) {
        Reader first(path_, o.channels, o.rate, o.bits);
        ASSERT_TRUE(first.opened()) << Describe(o);
        const Bytes whole = first.ReadAll(320);
        const double expected = frames * o.rate / rate();
        const double got = static_cast<double>(whole.size()) / (o.channels * o.bits / 8);
        if (o.rate == rate()) {
            EXPECT_EQ(got, frames) << Describe(o);
        } else {
            EXPECT_NEAR(got, expected, 64 + expected / 100) << Describe(o);
        }
        for (const uint32_t piece : {4000u, 65536u}) {
            Reader again(path_, o.channels, o.rate, o.bits);
            EXPECT_TRUE(again.ReadAll(piece) == whole) << Describe(o) << " in requests of " << piece;
        }
        Reader mixed(path_, o.channels, o.rate, o.bits);
        EXPECT_TRUE(ReadInTurns(mixed, {1, 333, 65536, 2, 4000, 7}) == whole) << Describe(o) << " in mixed requests";
    }
}

// A seek lands on the block that holds its time; from there the reader
// delivers what one pass delivers from that block on.
class WavSeek : public WavInterop {};

TEST_P(WavSeek, DeliversTheOnePassAudioFromWhereItLanded) {
    const WavFixture wav = ReadWavFixture(GetParam().file);
    const uint64_t dataSize = wav.data.size();
    const uint32_t align = layout_.format.nBlockAlign;
    ASSERT_GT(align, 0u);
    for (const Output& o : kOutputs) {
        if (o.rate != rate()) continue;  // a rate change starts its filter afresh at a seek
        Reader reader(path_, o.channels, o.rate, o.bits);
        ASSERT_TRUE(reader.opened());
        const Bytes whole = reader.ReadAll(4000);
        const int32_t duration = KtAudioGetDuration(reader.get());
        const uint32_t frameBytes = o.channels * o.bits / 8;
        for (const int32_t t : {0, 137, 500, duration - 10, duration}) {
            ASSERT_EQ(KtAudioSeekToTime(reader.get(), t), 1) << t;
            const uint64_t offset = static_cast<uint64_t>(static_cast<double>(t) / duration * dataSize) / align * align;
            const uint64_t landed =
                std::min<uint64_t>(offset / align * layout_.samplesPerBlock * frameBytes, whole.size());
            const Bytes tail = reader.ReadAll(4000);
            EXPECT_EQ(tail.size(), whole.size() - landed) << Describe(o) << " at " << t << " ms";
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + static_cast<ptrdiff_t>(landed),
                                   whole.end()))
                << Describe(o) << " at " << t << " ms";
        }
    }
}

// An RF64 recording past 4 GiB, as a sparse file: 16-bit mono at 8000 Hz
// whose "ds64" chunk tells the sizes, the 32-bit fields 0xFFFFFFFF, and a
// ramp in its last second. The duration comes from the 64-bit size, a seek
// into the last second lands there, and the ramp reads back.
TEST(WavRf64, SizesPastFourGiBComeFromDs64) {
    constexpr uint64_t kDataBytes = (uint64_t{1} << 32) + (uint64_t{1} << 20);
    constexpr uint32_t kLastSecondBytes = 16000;
    const WAVEFORMATEX f = PcmFormat(8000, 1, 16);
    Bytes ds64;
    const Bytes fmt = Chunk("fmt ", FormatBytes(f, {}, true));
    const uint64_t riffBytes = 4 + (8 + 28) + fmt.size() + 8 + kDataBytes;
    for (const uint64_t v : {riffBytes, kDataBytes, kDataBytes / 2}) {
        PutLe32(ds64, static_cast<uint32_t>(v));
        PutLe32(ds64, static_cast<uint32_t>(v >> 32));
    }
    PutLe32(ds64, 0);
    Bytes head = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
    const Bytes ds64Chunk = Chunk("ds64", ds64), dataHead = {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
    for (const Bytes* part : {&ds64Chunk, &fmt, &dataHead}) head.insert(head.end(), part->begin(), part->end());
    Bytes ramp(kLastSecondBytes);
    for (uint32_t i = 0; i < kLastSecondBytes / 2; ++i) {
        ramp[2 * i] = static_cast<uint8_t>(i);
        ramp[2 * i + 1] = static_cast<uint8_t>(i >> 8);
    }
    const std::string path = TempDir() + "/rf64_past_4gib.wav";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        out.seekp(static_cast<std::streamoff>(head.size() + kDataBytes - kLastSecondBytes));
        out.write(reinterpret_cast<const char*>(ramp.data()), kLastSecondBytes);
        ASSERT_TRUE(out.good());
    }
    Reader reader(path, 1, 8000, 16);
    ASSERT_TRUE(reader.opened());
    const int32_t duration = KtAudioGetDuration(reader.get());
    EXPECT_EQ(duration, static_cast<int32_t>(kDataBytes / 16));
    ASSERT_EQ(KtAudioSeekToTime(reader.get(), duration - 1000), 1);
    EXPECT_EQ(reader.ReadAll(4000), ramp);
    std::remove(path.c_str());
}

std::string RecordingName(const testing::TestParamInfo<Recording>& info) { return info.param.name; }

std::vector<Recording> IndependentBlocks() {
    std::vector<Recording> out;
    std::copy_if(std::begin(kRecordings), std::end(kRecordings), std::back_inserter(out),
                 [](const Recording& r) { return r.blocksIndependent; });
    return out;
}

INSTANTIATE_TEST_SUITE_P(Recordings, WavInterop, testing::ValuesIn(kRecordings), RecordingName);
INSTANTIATE_TEST_SUITE_P(Recordings, WavSeek, testing::ValuesIn(IndependentBlocks()), RecordingName);

}  // namespace
}  // namespace zv::test
