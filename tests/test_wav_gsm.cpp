// GSM 06.10 WAV recordings through the file reader exports: SoX's samples
// whatever the read size, the duration by the data size and the byte rate,
// and read-size invariance through a rate change of the output stage.
#include <gtest/gtest.h>

#include <string>

#include "reader_handle.h"
#include "wav_fixture.h"

namespace zv::test {
namespace {

class GsmRecording : public ::testing::TestWithParam<const char*> {};

TEST_P(GsmRecording, ReadsSoxSamplesInAnyReadSize) {
    const std::string name = std::string("acm/") + GetParam();
    WavFixture wav = ReadWavFixture(name + ".wav");
    ASSERT_FALSE(wav.data.empty());
    const Bytes reference = ReadFixture(name + ".sox.raw");
    ASSERT_FALSE(reference.empty());
    // An ordinary WAV file lasts data size x 1000 / byte rate ms, truncated;
    // 1625 bytes a second is both the record's rate and the block layout's.
    ASSERT_EQ(wav.record()->nAvgBytesPerSec, 1625u);
    const auto duration = static_cast<int32_t>(static_cast<double>(wav.data.size()) * 1000 / 1625);
    for (const uint32_t piece : {2u, 322u, 640u, 8192u, 1u << 20}) {
        Reader r(FixturePath(name + ".wav"), 1, 8000, 16);
        ASSERT_TRUE(r.opened());
        EXPECT_EQ(KtAudioGetDuration(r.get()), duration);
        EXPECT_EQ(Samples16(r.ReadAll(piece)), Samples16(reference)) << "read size " << piece;
    }
    // The output stage doubles the rate; its bytes do not depend on the read size either.
    Reader whole(FixturePath(name + ".wav"), 1, 16000, 16);
    ASSERT_TRUE(whole.opened());
    const Bytes wide = whole.ReadAll(1u << 20);
    EXPECT_NEAR(static_cast<double>(wide.size()), 2.0 * reference.size(), 64.0);
    for (const uint32_t piece : {2u, 998u, 8192u}) {
        Reader r(FixturePath(name + ".wav"), 1, 16000, 16);
        EXPECT_EQ(r.ReadAll(piece), wide) << "16000 Hz, read size " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GsmRecording,
                         ::testing::Values("gsm_sox_mono", "gsm_ffmpeg_mono", "gsm_hostile_mono"));

}  // namespace
}  // namespace zv::test
