// Seeks in every format the WAV reader takes, the committed recordings and
// those made at test time: at ten points of each recording the seek lands
// on the unit (sample frame, block, code group or frame) that holds the
// time asked, GetTime tells the landing, and the audio from there on is the
// audio of a straight reading from the landing, sample for sample (MPEG
// audio within 1 LSB). A reader that read the whole recording has passed
// every point; a fresh one seeks to points it never read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "wav_recordings.h"

namespace zv::test {
namespace {

struct SeekCase {
    std::string name;
    std::function<Bytes()> make;
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

// Samples per channel of the unit a seek lands on, from the record.
uint32_t UnitSamples(const WAVEFORMATEX& f) {
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(&f) + sizeof(WAVEFORMATEX);
    switch (f.wFormatTag) {
        case 2:
        case 17:
            return static_cast<uint32_t>(extra[0] | (extra[1] << 8));
        case 49:
            return 320;
        case 0x55:
            return f.nSamplesPerSec >= 32000 ? 1152 : 576;
        case 0x4147:
            return 1024;
        case 100:
            return 8;
        case 0x4F41:
            return f.wBitsPerSample == 8 ? 1 : 8;
        default:
            return 1;
    }
}

bool IsMpeg(const WAVEFORMATEX& f) { return f.wFormatTag == 0x55; }

// The file with another block align in its "fmt " chunk (bytes 12 + 8 + 12).
Bytes WithBlockAlign(Bytes file, uint16_t align) {
    file[32] = static_cast<uint8_t>(align);
    file[33] = static_cast<uint8_t>(align >> 8);
    return file;
}

std::vector<SeekCase> Cases() {
    std::vector<SeekCase> cases = {
        {"g726_16k", [] { return G726Wave(Recording(8000, 1, 40, 6, 10), 16); }},
        {"g726_24k", [] { return G726Wave(Recording(8000, 1, 40, 6, 10), 24); }},
        {"g726_24k_cut", [] { return G726Wave(Recording(8000, 1, 20.001, 6, 5), 24, 100, 2); }},
        {"g726_32k", [] { return G726Wave(Recording(8000, 1, 40, 6, 10), 32); }},
        {"g726_40k", [] { return G726Wave(Recording(8000, 1, 40, 6, 10), 40); }},
        {"private_g726_32k", [] { return G726Wave(Recording(8000, 1, 30, 6, 10), 32, 0x4F41); }},
        {"gsm_mono", [] { return GsmWave(Recording(8000, 1, 40, 6, 10)); }},
        {"ima_256_mono", [] { return ImaWave(Recording(8000, 1, 40, 6, 10), 8000, 1, 256); }},
        {"ima_2048_stereo", [] { return ImaWave(Recording(22050, 2, 20, 6, 4), 22050, 2, 2048); }},
        {"msadpcm_1024_stereo", [] { return MsAdpcmWave(Recording(16000, 2, 20, 6, 4), 16000, 2, 1024); }},
        {"alaw_mono_8000", [] { return LawWave(Recording(8000, 1, 30, 6, 10), 8000, 1, 6); }},
        {"pcm16_stereo_44100", [] { return Pcm16Wave(Recording(44100, 2, 10, 4, 3), 44100, 2); }},
        // A block align that says nothing of the frames: G.711 takes a byte a channel.
        {"alaw_stereo_block_align_253", [] { return WithBlockAlign(LawWave(Recording(8000, 2, 10, 4, 3), 8000, 2, 6), 253); }},
        {"aac_16000_24k", [] { return AacWaveOf(Recording(16000, 1, 30, 6, 10), 16000, 1, 24); }},
        {"aac_44100_96k_stereo", [] { return AacWaveOf(Recording(44100, 2, 10, 4, 3), 44100, 2, 96); }},
        {"mp3_lame_8000_repeated", [] { return Repeated("acm/mp3_recording_8k_mono.wav", 10); }},
    };
    // Every committed WAV recording of the fixture set.
    std::vector<std::string> files;
    for (const char* dir : {"acm", "wav", "aac", "ms_adpcm"}) {
        for (const auto& entry : std::filesystem::directory_iterator(FixturePath(dir))) {
            if (entry.path().extension() == ".wav") files.push_back(std::string(dir) + "/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        std::string name = file;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        cases.push_back({name, [file] { return ReadFixture(file); }});
    }
    return cases;
}

class WavSeekLanding : public testing::TestWithParam<SeekCase> {
protected:
    void SetUp() override {
        const Bytes& file = MadeOnce(GetParam().name, GetParam().make);
        ASSERT_FALSE(file.empty());
        path_ = WriteTemp(GetParam().name + ".wav", file);
        wav_ = WavParts(file);
        ASSERT_GE(wav_.format.size(), sizeof(WAVEFORMATEX));
        const WAVEFORMATEX& f = *wav_.record();
        // Extensible records read as their sub-format: mono or more, the record's rate.
        channels_ = f.nChannels;
        rate_ = f.nSamplesPerSec;
        unit_ = UnitSamples(f);
        lsb_ = IsMpeg(f) ? 1 : 0;
    }

    // Seeks to ten points of the recording in the reader, in the order given,
    // and holds each landing, time and tail to the straight reading `whole`.
    void ExpectSeeks(Reader& reader, const std::vector<int16_t>& whole, bool descending) {
        const int32_t duration = KtAudioGetDuration(reader.get());
        ASSERT_GT(duration, 0);
        const size_t frames = whole.size() / channels_;
        for (int i = 0; i < 10; ++i) {
            const int point = descending ? 9 - i : i;
            const int32_t t = std::min<int32_t>(duration * (2 * point + 1) / 20 + 7 * point, duration - 1);
            ASSERT_EQ(KtAudioSeekToTime(reader.get(), t), 1) << t;
            const uint32_t reported = KtAudioGetTime(reader.get());
            const std::vector<int16_t> tail = Samples16(reader.ReadAll(4000));
            ASSERT_LE(tail.size(), whole.size()) << t;
            const double landed = static_cast<double>(frames - tail.size() / channels_);
            const double asked = static_cast<double>(t) * rate_ / 1000;
            EXPECT_LE(landed, asked + 1) << "seek to " << t << " ms";
            EXPECT_GT(landed, asked - unit_ - 1) << "seek to " << t << " ms";
            EXPECT_NEAR(reported, landed * 1000 / rate_, 1.0) << "seek to " << t << " ms";
            const size_t offset = whole.size() - tail.size();
            size_t differing = 0, first = tail.size();
            for (size_t s = 0; s < tail.size(); ++s) {
                if (std::abs(tail[s] - whole[offset + s]) > lsb_) {
                    ++differing;
                    first = std::min(first, s);
                }
            }
            EXPECT_EQ(differing, 0u) << "seek to " << t << " ms: from sample " << first / channels_
                                     << " after the landing";
        }
    }

    std::string path_;
    WavFixture wav_;
    uint16_t channels_ = 0;
    uint32_t rate_ = 0;
    uint32_t unit_ = 1;
    int lsb_ = 0;
};

TEST_P(WavSeekLanding, LandsOnTheUnitOfTheTimeWithTheAudioOfAStraightReading) {
    Reader reader(path_, channels_, rate_, 16);
    ASSERT_TRUE(reader.opened());
    const std::vector<int16_t> whole = Samples16(reader.ReadAll(4000));
    ASSERT_FALSE(whole.empty());
    ExpectSeeks(reader, whole, false);
    Reader fresh(path_, channels_, rate_, 16);
    ASSERT_TRUE(fresh.opened());
    ExpectSeeks(fresh, whole, true);
}

INSTANTIATE_TEST_SUITE_P(Recordings, WavSeekLanding, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zv::test
