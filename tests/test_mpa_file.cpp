// The MPEG audio file reader: PCM through the common output stage, read
// sizes, time and seeking, refused files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "file/mpa_file.h"
#include "mpa_test_support.h"
#include "riff_builder.h"
#include "test_support.h"

namespace zv::test {
namespace {

using file::CMpaFile;

// Each char is widened on its own with no UTF-8 decoding, so paths must be plain ASCII.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A fixture, the samples mpg123 makes of it, and the channels and rate to open it with.
struct OwnFormat {
    const char* file;
    const char* reference;
    uint16_t channels;
    uint32_t rate;
};

// Channels and rate must equal those of the fixture itself. Any other value would bring in a
// conversion, and neither the sample count nor the tolerance of one step would hold.
constexpr OwnFormat kOwnFormats[] = {
    {"mpa/l3_cbr_44k_stereo.mp3", "mpa/l3_cbr_44k_stereo.ref.s16", 2, 44100},
    {"mpa/l3_vbr_44k_stereo.mp3", "mpa/l3_vbr_44k_stereo.ref.s16", 2, 44100},
    {"mpa/l3_22k_mono.mp3", "mpa/l3_22k_mono.ref.s16", 1, 22050},
    {"mpa/l3_8k_mono.mp3", "mpa/l3_8k_mono.ref.s16", 1, 8000},
    {"mpa/l2_44k_stereo.mp2", "mpa/l2_44k_stereo.ref.s16", 2, 44100},
    {"mpa/l2_24k_mono.mp2", "mpa/l2_24k_mono.ref.s16", 1, 24000},
};

// Everything KtAudioReadData gives in calls of `piece` bytes.
std::vector<uint8_t> ReadAllExported(void* reader, uint32_t piece) {
    std::vector<uint8_t> all, buffer(piece);
    uint32_t got = 0;
    // The loop ends on a failed call as well as on a successful one of zero bytes. Only the first
    // `got` bytes of the buffer are fresh, because a read may come back short.
    while (KtAudioReadData(reader, buffer.data(), piece, &got) && got > 0) {
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    return all;
}

TEST(MpaFile, ReadsMpg123SamplesAtTheStreamsOwnFormat) {
    for (const OwnFormat& f : kOwnFormats) {
        void* reader = nullptr;
        ASSERT_EQ(KtAudioOpenW(WidePath(Utf16(FixturePath(f.file))).c_str(), f.channels, f.rate, 16, &reader), 1) << f.file;
        EXPECT_EQ(KtAudioGetTime(reader), 0u);
        const std::vector<int16_t> decoded = Samples16(ReadAllExported(reader, 65536));
        const std::vector<int16_t> reference = Samples16(ReadFixture(f.reference));
        // The sizes must match before the loop below, which indexes the reference by the decoded
        // length.
        ASSERT_EQ(decoded.size(), reference.size()) << f.file;
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - reference[i]));
        // One step of a 16-bit sample is allowed for differences in rounding between two decoders.
        EXPECT_LE(worst, 1) << f.file;
        uint8_t kttz[KTTZ_RECORD_SIZE];
        // A bare MPEG file carries neither the record nor a start time, so both getters return 0
        // although the file is open.
        EXPECT_EQ(KtAudioGetKTTZInfo(reader, kttz), 0);
        SYSTEMTIME start;
        EXPECT_EQ(KtAudioGetFileStartTime(reader, &start), 0);
        EXPECT_EQ(KtAudioClose(reader), 1);
    }
}

// MPEG layer II frames in a RIFF "WAVE" file (format tag 0x50) with a start
// time and a "KTTZ" record: the WAV reader has no decoder for them, the
// MPEG reader synchronises on the frames inside "data" and keeps the start
// time, not the record. (Layer III under tag 0x55 the WAV reader decodes
// itself.)
TEST(MpaFile, LayerTwoInsideWaveOpensThroughTheFallbackWithItsStartTime) {
    const std::vector<uint8_t> mp2 = ReadFixture("mpa/l2_44k_stereo.mp2");
    WAVEFORMATEX format = PcmFormat(44100, 2, 0);
    format.wFormatTag = 0x50;
    format.nAvgBytesPerSec = 16000;
    format.nBlockAlign = 1;
    Bytes start;
    // Eight little-endian 16-bit values in the order of SYSTEMTIME: year, month, weekday, day,
    // hour, minute, second, millisecond. The checks below take the first and the last, so a
    // shifted or shortened copy would show.
    for (uint16_t v : {2026, 12, 3, 23, 15, 4, 5, 678}) PutLe16(start, v);
    const Bytes riff = Container(
        "RIFF", "WAVE",
        {Container("LIST", "INFO", {Chunk("ORN ", start), Chunk("KTTZ", Bytes(KTTZ_RECORD_SIZE, 7))}),
         Chunk("fmt ", FormatBytes(format)), Chunk("data", mp2)});
    const std::string path = WriteTemp("mp2_in_wave.wav", riff);
    void* reader = nullptr;
    ASSERT_EQ(KtAudioOpenW(WidePath(Utf16(path)).c_str(), 2, 44100, 16, &reader), 1);
    SYSTEMTIME t{};
    EXPECT_EQ(KtAudioGetFileStartTime(reader, &t), 1);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMilliseconds, 678);
    uint8_t kttz[KTTZ_RECORD_SIZE];
    EXPECT_EQ(KtAudioGetKTTZInfo(reader, kttz), 0);
    // An exact match, without the one step of tolerance used for the bare files.
    EXPECT_EQ(Samples16(ReadAllExported(reader, 4096)), Samples16(ReadFixture("mpa/l2_44k_stereo.ref.s16")));
    EXPECT_EQ(KtAudioClose(reader), 1);
}

TEST(MpaFile, MonoTwentyTwoKilohertzOpenedForEightKilohertz) {
    void* reader = nullptr;
    ASSERT_EQ(KtAudioOpenW(WidePath(Utf16(FixturePath("mpa/l3_22k_mono.mp3"))).c_str(), 1, 8000, 16, &reader), 1);
    const std::vector<int16_t> pcm = Samples16(ReadAllExported(reader, 3000));
    const size_t sourceSamples = ReadFixture("mpa/l3_22k_mono.ref.s16").size() / 2;
    // Mono 16-bit, so bytes / 2 gives samples. Each 22050 source samples become 8000, and the
    // converter may be two samples off over the whole file.
    EXPECT_NEAR(static_cast<double>(pcm.size()), sourceSamples * 8000.0 / 22050, 2);
    double energy = 0;
    for (const int16_t v : pcm) energy += static_cast<double>(v) * v;
    // A mean square of 1000 is a level of about 32 out of 32767.
    EXPECT_GT(energy / static_cast<double>(pcm.size()), 1000.0);  // speech, not silence
    EXPECT_EQ(KtAudioClose(reader), 1);
}

struct Shape {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};

TEST(MpaFile, SameBytesWhateverTheReadSize) {
    // Both fixtures meet all three shapes, so channel changes in both directions, resampling and
    // 8-bit output are each covered.
    const Shape shapes[] = {{2, 44100, 16}, {1, 8000, 16}, {2, 16000, 8}};
    for (const char* name : {"mpa/l3_vbr_44k_stereo.mp3", "mpa/l3_22k_mono.mp3"}) {
        for (const Shape& shape : shapes) {
            CMpaFile whole;
            ASSERT_TRUE(whole.Open(Utf16(FixturePath(name)).c_str(), shape.channels, shape.rate, shape.bits));
            const std::vector<uint8_t> reference = ReadAll(whole, 1 << 20);
            ASSERT_FALSE(reference.empty());
            // The duration in output bytes, within a frame of 1152 samples at the source rate.
            const double expected = whole.Duration() / 1000.0 * shape.rate * shape.channels * shape.bits / 8;
            // A frame of 1152 samples at 44100 Hz, or of 576 at 22050 Hz, lasts 26.1 ms, which
            // 0.03 s covers. The extra byte absorbs rounding.
            EXPECT_NEAR(static_cast<double>(reference.size()), expected, 0.03 * shape.rate * shape.channels * shape.bits / 8 + 1);
            const uint32_t frameBytes = shape.channels * shape.bits / 8u;
            // Each size is a whole number of output frames (4096 divides by both 2 and 4), so no
            // read splits a sample.
            for (const uint32_t piece : {frameBytes, frameBytes * 333, 4096u}) {
                CMpaFile reader;
                ASSERT_TRUE(reader.Open(Utf16(FixturePath(name)).c_str(), shape.channels, shape.rate, shape.bits));
                EXPECT_EQ(ReadAll(reader, piece), reference) << name << " " << shape.rate << " piece " << piece;
                // And again after a seek back to the start.
                ASSERT_TRUE(reader.SeekToTime(0));
                // The reader has just run to its end, so the seek must clear that state and any
                // buffered output. The different read size moves the call boundaries as well.
                EXPECT_EQ(ReadAll(reader, piece + frameBytes), reference) << name << " after seek";
            }
        }
    }
}

// A temporary file holding the bytes, removed with the object.
class TempFile {
public:
    // Objects that live at the same time need different names, or the second overwrites the file
    // of the first and the first destructor removes it.
    explicit TempFile(const std::vector<uint8_t>& bytes, const char* name = "zv_mpa_test.mp3")
        : path_(std::string(::testing::TempDir()) + name) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~TempFile() { std::remove(path_.c_str()); }
    std::u16string Path() const { return Utf16(path_); }

private:
    std::string path_;
};

TEST(MpaFile, TimeAndSeeking) {
    const TempFile file(SilentFrames(400));  // 10.4 s
    CMpaFile reader;
    ASSERT_TRUE(reader.Open(file.Path().c_str(), 1, 8000, 16));
    // 400 * 1152 = 460800 samples, over 44100 Hz 10448.98 ms, cut down to whole milliseconds.
    EXPECT_EQ(reader.Duration(), 10448);  // 400 frames of 1152 samples, counted at the start
    EXPECT_EQ(reader.GetTime(), 0u);
    ASSERT_TRUE(reader.SeekToTime(5000));
    // 220500 / 1152 = 191.4, and frame 191 starts at sample 220032, which is 4989.4 ms. Seeks land
    // on the frame start at or before the target.
    EXPECT_EQ(reader.GetTime(), 4989u);  // the start of frame 191, which holds sample 220500
    std::vector<uint8_t> buffer(1600);
    uint32_t got = 0;
    ASSERT_TRUE(reader.ReadData(buffer.data(), 1600, &got));
    EXPECT_EQ(got, 1600u);
    // 1600 bytes are 800 mono samples, or 100 ms at 8000 Hz, which carries the time from 4989 past
    // 5000.
    EXPECT_GT(reader.GetTime(), 5000u);
    EXPECT_FALSE(reader.SeekToTime(-1));
    // The duration itself is the last position accepted; one millisecond more is refused.
    EXPECT_FALSE(reader.SeekToTime(reader.Duration() + 1));
    // A seek to the duration ends the stream there.
    ASSERT_TRUE(reader.SeekToTime(reader.Duration()));
    EXPECT_FALSE(reader.ReadData(buffer.data(), 1600, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(reader.GetTime(), static_cast<uint32_t>(reader.Duration()));
    // Slots without meaning for MPEG audio.
    EXPECT_FALSE(reader.GetRawData(buffer.data(), 16, &got, &got));
    EXPECT_EQ(reader.SrcSizeToDstSize(1000), 0u);
    EXPECT_TRUE(reader.Close());
    // A closed reader reports time zero and refuses seeks and reads, as one that never opened
    // does.
    EXPECT_EQ(reader.GetTime(), 0u);
    EXPECT_FALSE(reader.SeekToTime(0));
    EXPECT_FALSE(reader.ReadData(buffer.data(), 1600, &got));
}

TEST(MpaFile, RefusedFilesLeaveNothingOpen) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(99);
    std::vector<uint8_t> noise(100000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const TempFile randomFile(noise, "zv_mpa_random.bin");
    const TempFile emptyFile({}, "zv_mpa_empty.bin");
    for (const std::u16string& path : {randomFile.Path(), emptyFile.Path(), Utf16("/nonexistent/x.mp3")}) {
        CMpaFile reader;
        EXPECT_FALSE(reader.Open(path.c_str(), 1, 8000, 16));
        EXPECT_EQ(reader.GetTime(), 0u);
        uint8_t buffer[64];
        // A nonzero start value shows that a failed read writes zero to the count.
        uint32_t got = 7;
        EXPECT_FALSE(reader.ReadData(buffer, sizeof buffer, &got));
        EXPECT_EQ(got, 0u);
    }
    // The handle starts as its own address, a non-null marker that shows below that a failed open
    // leaves the caller's variable untouched.
    void* handle = &handle;
    EXPECT_EQ(KtAudioOpenW(WidePath(randomFile.Path()).c_str(), 1, 8000, 16, &handle), 0);
    EXPECT_EQ(handle, &handle);
    CMpaFile reader;
    EXPECT_FALSE(reader.Open(nullptr, 1, 8000, 16));
    // An output the conversion service cannot make.
    EXPECT_FALSE(reader.Open(Utf16(FixturePath("mpa/l3_8k_mono.mp3")).c_str(), 0, 8000, 16));
}

}  // namespace
}  // namespace zv::test
