// An MP3 recording in a WAV file (MPEG-2.5 layer III, 8000 Hz mono, with a
// "LIST" chunk holding the start time and a "KTTZ" record) opens through the
// WAV reader itself: both records come out, and the samples are mpg123's
// within 1 LSB whatever the read size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reader_handle.h"
#include "wav_fixture.h"

namespace zv::test {
namespace {

const std::string kRecording = "acm/mp3_recording_8k_mono";

TEST(Mp3Recording, WavReaderKeepsBothRecordsAndDecodesAsMpg123) {
    WavFixture wav = ReadWavFixture(kRecording + ".wav");
    ASSERT_FALSE(wav.data.empty());
    const std::vector<int16_t> reference = Samples16(ReadFixture(kRecording + ".mpg123.raw"));
    ASSERT_FALSE(reference.empty());
    Bytes first;
    for (const uint32_t piece : {2u, 1000u, 8192u, 1u << 20}) {
        Reader r(FixturePath(kRecording + ".wav"), 1, 8000, 16);
        ASSERT_TRUE(r.opened());
        // Only the WAV reader carries the KTTZ record.
        uint8_t kttz[KTTZ_RECORD_SIZE] = {};
        ASSERT_EQ(KtAudioGetKTTZInfo(r.get(), kttz), 1);
        for (size_t i = 0; i < sizeof(kttz); ++i) ASSERT_EQ(kttz[i], i) << "KTTZ byte " << i;
        SYSTEMTIME start{};
        ASSERT_EQ(KtAudioGetFileStartTime(r.get(), &start), 1);
        const SYSTEMTIME expected{2026, 12, 3, 23, 15, 4, 5, 678};
        EXPECT_EQ(std::memcmp(&start, &expected, sizeof(start)), 0);
        EXPECT_EQ(KtAudioGetDuration(r.get()),
                  static_cast<int32_t>(static_cast<double>(wav.data.size()) * 1000 / wav.record()->nAvgBytesPerSec));
        const Bytes all = r.ReadAll(piece);
        if (first.empty()) {
            first = all;
            const std::vector<int16_t> ours = Samples16(all);
            ASSERT_EQ(ours.size(), reference.size());
            for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - reference[i]), 1) << "sample " << i;
        }
        EXPECT_EQ(all, first) << "read size " << piece;
    }
}

// LAME's MPEG-1 stereo stream with its leading "Info" frame under tag 0x55:
// the WAV reader decodes it, the info frame giving no samples.
TEST(Mp3Recording, Mpeg1StereoWithInfoFrameThroughTheWavReader) {
    WAVEFORMATEX format = PcmFormat(44100, 2, 0);
    format.wFormatTag = 0x55;
    format.nAvgBytesPerSec = 16000;
    format.nBlockAlign = 1;
    const Bytes riff = WaveFile(format, ReadFixture("mpa/l3_cbr_44k_stereo.mp3"));
    Reader r(WriteTemp("l3_in_wave.wav", riff), 2, 44100, 16);
    ASSERT_TRUE(r.opened());
    const std::vector<int16_t> ours = Samples16(r.ReadAll(4096));
    const std::vector<int16_t> reference = Samples16(ReadFixture("mpa/l3_cbr_44k_stereo.ref.s16"));
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - reference[i]), 1) << "sample " << i;
}

// Seeks land mid-frame: the driver finds the recording's frames again (only
// frames of the record's layer, rate and channels), and from the fourth
// frame on the audio equals the tail of the whole reading, to the end.
TEST(Mp3Recording, TailAfterSeeksEqualsTheTailOfTheWholeReading) {
    WAVEFORMATEX stereo = PcmFormat(44100, 2, 0);
    stereo.wFormatTag = 0x55;
    stereo.nAvgBytesPerSec = 16000;
    stereo.nBlockAlign = 1;
    const std::string stereoPath =
        WriteTemp("l3_seek_in_wave.wav", WaveFile(stereo, ReadFixture("mpa/l3_cbr_44k_stereo.mp3")));
    struct Case {
        std::string path;
        uint16_t channels;
        uint32_t rate;
        size_t frameSamples;  // all channels
    };
    for (const Case& c : {Case{FixturePath(kRecording + ".wav"), 1, 8000, 576}, Case{stereoPath, 2, 44100, 2304}}) {
        Reader whole(c.path, c.channels, c.rate, 16);
        ASSERT_TRUE(whole.opened()) << c.path;
        const std::vector<int16_t> all = Samples16(whole.ReadAll(4096));
        const int32_t duration = KtAudioGetDuration(whole.get());
        for (int point = 1; point < 10; ++point) {
            const int32_t t = duration * point / 10 + 3 * point;
            Reader r(c.path, c.channels, c.rate, 16);
            ASSERT_EQ(KtAudioSeekToTime(r.get(), t), 1) << t;
            const std::vector<int16_t> after = Samples16(r.ReadAll(4096));
            const size_t skip = 3 * c.frameSamples;
            const auto requested = static_cast<size_t>(int64_t{t} * c.rate / 1000) * c.channels;
            ASSERT_GE(after.size() + requested, all.size() - c.frameSamples) << c.path << " at " << t;
            if (after.size() <= skip) continue;  // the last frames
            const size_t offset = all.size() - after.size();
            int worst = 0;
            for (size_t i = skip; i < after.size(); ++i) worst = std::max(worst, std::abs(after[i] - all[offset + i]));
            EXPECT_LE(worst, 1) << c.path << " at " << t;
        }
    }
}

}  // namespace
}  // namespace zv::test
