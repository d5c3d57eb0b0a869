// An MP3 recording in a WAV file (MPEG-2.5 layer III, 8000 Hz mono, with a
// "LIST" chunk holding the start time and a "KTTZ" record) opens through the
// WAV reader itself: both records come out, and the samples are mpg123's
// within 1 LSB whatever the read size. Also when the byte rate is 0, and
// which files the MPEG reader may take when the WAV reader refuses them.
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

// The "KTTZ" record of these tests: the bytes 0..111.
Bytes KttzRecord() {
    Bytes kttz(KTTZ_RECORD_SIZE);
    for (size_t i = 0; i < kttz.size(); ++i) kttz[i] = static_cast<uint8_t>(i);
    return kttz;
}

// FFmpeg's WAV writer stores a byte rate of 0 for MP3; the reader takes it
// from the first frame (8 kbit/s here), so the file stays the WAV reader's:
// its "KTTZ" record, raw access and duration come out.
TEST(Mp3Recording, ByteRateOfZeroComesFromTheFirstFrame) {
    WavFixture wav = ReadWavFixture("wav/mp3_ffmpeg_8k_mono.wav");
    ASSERT_EQ(wav.record()->wFormatTag, 0x55);
    ASSERT_EQ(wav.record()->nAvgBytesPerSec, 0u);
    const Bytes riff = Container(
        "RIFF", "WAVE",
        {Container("LIST", "INFO", {Chunk("KTTZ", KttzRecord())}), Chunk("fmt ", wav.format), Chunk("data", wav.data)});
    const std::string path = WriteTemp("mp3_byte_rate_0.wav", riff);
    Reader r(path, 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    uint8_t kttz[KTTZ_RECORD_SIZE] = {};
    EXPECT_EQ(KtAudioGetKTTZInfo(r.get(), kttz), 1);
    EXPECT_EQ(Bytes(kttz, kttz + sizeof(kttz)), KttzRecord());
    EXPECT_EQ(KtAudioGetDuration(r.get()), static_cast<int32_t>(wav.data.size()));  // 1000 bytes per second
    WAVEFORMATEX* record = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(KtAudioGetRawDataFormat(r.get(), &record, &size), 1);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(record), reinterpret_cast<uint8_t*>(record) + size), wav.format);
    const std::vector<int16_t> ours = Samples16(r.ReadAll(4000));
    const std::vector<int16_t> reference = Samples16(ReadFixture("wav/mp3_ffmpeg_8k_mono.ffmpeg.raw"));
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - reference[i]), 1) << "sample " << i;
    Reader raw(path, 1, 8000, 16);
    ASSERT_TRUE(raw.opened());
    Bytes bytes(wav.data.size() + 100);
    uint32_t got = 0, time = 1;
    ASSERT_EQ(KtAudioGetRawData(raw.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), &got, &time), 1);
    bytes.resize(got);
    EXPECT_EQ(bytes, wav.data);
    EXPECT_EQ(time, 0u);
}

// The MPEG reader takes what the WAV reader refuses only when the file is no
// RIFF "WAVE" file or its format is MPEG audio (tags 0x50, 0x55). Other WAVE
// files it refuses do not open, however much their bytes look like frames.
TEST(MpegFallback, OnlyForMpegTagsAndFilesThatAreNoWave) {
    const Bytes layer3 = ReadFixture("mpa/l3_cbr_44k_stereo.mp3");
    const Bytes layer2 = ReadFixture("mpa/l2_24k_mono.mp2");
    ASSERT_FALSE(layer3.empty());
    ASSERT_FALSE(layer2.empty());
    WAVEFORMATEX mp3 = PcmFormat(44100, 2, 0);
    mp3.wFormatTag = 0x55;
    mp3.nAvgBytesPerSec = 16000;
    mp3.nBlockAlign = 1;
    WAVEFORMATEX mp3ThreeChannels = mp3;  // no decoder of the WAV reader takes it
    mp3ThreeChannels.nChannels = 3;
    WAVEFORMATEX mp2 = PcmFormat(24000, 1, 0);
    mp2.wFormatTag = 0x50;
    mp2.nAvgBytesPerSec = 4000;
    mp2.nBlockAlign = 1;
    WAVEFORMATEX unknown = mp3;
    unknown.wFormatTag = 0x2000;
    WAVEFORMATEX pcm12 = PcmFormat(44100, 2, 12);
    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        bool wavReader;  // opened by the WAV reader (raw access), else the MPEG reader
    };
    const Case cases[] = {
        {"mp3_file.mp3", layer3, true, false},
        {"mp3_tag85.wav", WaveFile(mp3, layer3), true, true},
        {"mp3_tag85_three_channels.wav", WaveFile(mp3ThreeChannels, layer3), true, false},
        {"mp2_tag80.wav", WaveFile(mp2, layer2), true, false},
        {"mp3_unknown_tag.wav", WaveFile(unknown, layer3), false, false},
        {"mp3_as_12_bit_pcm.wav", WaveFile(pcm12, layer3), false, false},
        {"mp3_in_riff_avi.wav", Container("RIFF", "AVI ", {Chunk("data", layer3)}), true, false},
        {"pcm24_ffmpeg_mono.wav", ReadFixture("wav/pcm24_ffmpeg_mono.wav"), true, true},
    };
    for (const Case& c : cases) {
        Reader r(WriteTemp(c.name, c.file), 1, 8000, 16);
        EXPECT_EQ(r.opened(), c.opens) << c.name;
        if (!r.opened()) continue;
        WAVEFORMATEX* record = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(KtAudioGetRawDataFormat(r.get(), &record, &size), c.wavReader ? 1 : 0) << c.name;
    }
}

// Seeks land mid-frame: the driver finds the recording's frames again (only
// frames of the record's layer, rate and channels), and from the fifth
// frame on the audio equals the tail of the whole reading, to the end: the
// frame cut by the seek, two whose bit reservoir (up to 255 bytes at 16
// kbit/s in 144-byte frames) lies before the landing, and one whose overlap
// and synthesis history are still settling.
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
            const size_t skip = 4 * c.frameSamples;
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
