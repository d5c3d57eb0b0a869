// Durations, seek positions and reported times of WAV recordings: block
// formats count whole blocks, and the time a reader reports is that of the
// audio it has handed out, also when the rate changes (MPEG files too).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader_handle.h"
#include "riff_builder.h"
#include "wav_reader_support.h"

namespace zv::test {
namespace {

struct BlockLayout {
    const char* name;
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t blockAlign, samplesPerBlock;
    uint32_t seconds;
};

// Header byte rates that round (8000 * 256 / 505 = 4055.4), at lengths where
// the rounding shows.
const BlockLayout kLayouts[] = {
    {"ima_256_mono", 17, 1, 8000, 256, 505, 480},
    {"ima_2048_stereo", 17, 2, 44100, 2048, 2041, 150},
    {"msadpcm_512_mono", 2, 1, 8000, 512, 1012, 480},
    {"gsm_wav49", 49, 1, 8000, 65, 320, 480},
};

// A recording of silent blocks covering the seconds, plus half a block.
Bytes SilentBlocks(const BlockLayout& l, uint64_t blocks) {
    // The division truncates: 256 * 8000 / 505 becomes 4055. A duration taken from that rate would
    // be 480055 ms for the first layout's 1946624 bytes, where its blocks give 480002 ms.
    const WAVEFORMATEX f = FormatRecord(l.tag, l.channels, l.rate, l.blockAlign * l.rate / l.samplesPerBlock,
                                        l.blockAlign, l.tag == 49 ? 0 : 4);
    Bytes extra;
    PutLe16(extra, l.samplesPerBlock);
    if (l.tag == 2) extra = MsAdpcmExtra(l.samplesPerBlock);
    Bytes data(blocks * l.blockAlign, 0);
    // An MS ADPCM block starts with one predictor index byte per channel, followed by the 16-bit
    // deltas, so the offset of channels is the low byte of the first delta.
    if (l.tag == 2) {
        for (uint64_t b = 0; b < blocks; ++b) data[b * l.blockAlign + l.channels] = 16;  // initial delta
    }
    return WaveFile(f, data, extra);
}

class WavBlockTiming : public testing::TestWithParam<BlockLayout> {};

TEST_P(WavBlockTiming, DurationAndSeeksCountWholeBlocks) {
    const BlockLayout& l = GetParam();
    // Rounds up to whole blocks: 480 s at 8000 Hz are 3840000 samples, which need 7604 blocks of
    // 505, or 3840020 samples.
    const uint64_t blocks = (uint64_t{l.seconds} * l.rate + l.samplesPerBlock - 1) / l.samplesPerBlock;
    const uint64_t samples = blocks * l.samplesPerBlock;
    Reader reader(WriteTemp(std::string(l.name) + ".wav", SilentBlocks(l, blocks)), l.channels, l.rate, 16);
    ASSERT_TRUE(reader.opened());
    const int32_t duration = KtAudioGetDuration(reader.get());
    EXPECT_EQ(duration, static_cast<int32_t>(samples * 1000 / l.rate));
    const uint32_t frameBytes = 2u * l.channels;
    EXPECT_EQ(reader.ReadAll(65536).size(), samples * frameBytes);
    for (const int32_t t : {duration / 3, duration - 1000, duration - 1}) {
        ASSERT_EQ(KtAudioSeekToTime(reader.get(), t), 1) << t;
        // The first sample at or after t, in 64 bits because 150000 * 44100 does not fit 32. The
        // seek must land on the start of the block that holds it: for the first layout t = 480001
        // gives sample 3840008 in block 7603, reported as 479939 ms, with one block of 1010 bytes
        // left to read.
        const uint64_t sample = (uint64_t{static_cast<uint32_t>(t)} * l.rate + 999) / 1000;
        const uint64_t block = sample / l.samplesPerBlock;
        EXPECT_EQ(KtAudioGetTime(reader.get()), block * l.samplesPerBlock * 1000 / l.rate) << t;
        EXPECT_EQ(reader.ReadAll(65536).size(), (blocks - block) * l.samplesPerBlock * frameBytes) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WavBlockTiming, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<BlockLayout>& info) { return std::string(info.param.name); });

struct TimedRead {
    const char* name;
    const char* fixture;
    uint32_t outRate;
};

const TimedRead kTimedReads[] = {
    {"alaw_to_16k", "acm/alaw_ffmpeg_mono.wav", 16000},
    {"ima_to_11025", "acm/ima_sox_mono.wav", 11025},
    {"aac_to_8k", "aac/speech_silence_16k_mono_24k.wav", 8000},
    {"aac_to_44100", "aac/speech_silence_16k_mono_24k.wav", 44100},
    {"mp3_to_16k", "acm/mp3_recording_8k_mono.wav", 16000},
    {"mpeg_file_to_16k", "mpa/l3_22k_mono.mp3", 16000},
    {"mpeg_layer2_file_to_8k", "mpa/l2_24k_mono.mp2", 8000},
};

// Output frames at outRate delivered after `base` ms: what the reader must
// report, within the one millisecond of two truncations.
void ExpectTimeOfDelivered(Reader& reader, uint32_t base, uint64_t frames, uint32_t outRate, const std::string& where) {
    // base has already lost its fraction of a millisecond and the quotient loses another, so the
    // reader may be one ahead: a start at 299.6 ms plus 250.5 ms reports 550, while 299 + 250
    // gives 549.
    const uint64_t expected = base + frames * 1000 / outRate;
    const uint32_t reported = KtAudioGetTime(reader.get());
    EXPECT_GE(reported, expected) << where;
    EXPECT_LE(reported, expected + 1) << where;
}

class WavTimeOfDelivered : public testing::TestWithParam<TimedRead> {};

TEST_P(WavTimeOfDelivered, GetTimeFollowsTheAudioHandedOut) {
    const TimedRead& c = GetParam();
    Reader reader(FixturePath(c.fixture), 1, c.outRate, 16);
    ASSERT_TRUE(reader.opened());
    // -1 reads from the start without a seek. The second pass seeks the same reader after it has
    // been partly read, so audio delivered in the first pass must no longer count.
    for (const int32_t seek : {-1, 300}) {
        uint32_t base = 0;
        if (seek >= 0) {
            ASSERT_EQ(KtAudioSeekToTime(reader.get(), seek), 1);
            // The seek may land before the time asked for, so the count starts from the time the
            // reader reports.
            base = KtAudioGetTime(reader.get());
            EXPECT_LE(base, static_cast<uint32_t>(seek));
        }
        Bytes buffer(4000);
        uint64_t frames = 0;
        uint32_t got = 0;
        // The sizes range from 2000 frames down to a single one, so a time that followed decoded
        // blocks instead of bytes handed out would run ahead of the expected one.
        for (const uint32_t size : {4000u, 320u, 4000u, 2u, 640u}) {
            ASSERT_EQ(KtAudioReadData(reader.get(), buffer.data(), size, &got), 1);
            frames += got / 2;
            ExpectTimeOfDelivered(reader, base, frames, c.outRate, "after " + std::to_string(frames) + " frames");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, WavTimeOfDelivered, testing::ValuesIn(kTimedReads),
                         [](const testing::TestParamInfo<TimedRead>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
