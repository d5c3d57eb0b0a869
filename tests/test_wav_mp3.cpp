// An MP3 recording in a WAV file (MPEG-2.5 layer III, 8000 Hz mono, with a
// "LIST" chunk holding the start time and a "KTTZ" record) opens through the
// WAV reader itself: both records come out, and the samples are mpg123's
// within 1 LSB whatever the read size.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zv::test
