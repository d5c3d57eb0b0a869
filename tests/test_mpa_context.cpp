// The MPEG audio decoding context: decoding against mpg123, durations,
// seeking, ID3v2 and "Xing" handling, statuses, hostile streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "mpa_test_support.h"
#include "test_support.h"

namespace zv::test {
namespace {

using namespace zv::file;

struct Stream {
    const char* name;  // tests/fixtures/mpa/<name>.mp3 or .mp2 and <name>.ref.s16
    const char* extension;
    int32_t rate;
    int32_t channels;
    int32_t samplesPerFrame;
};

constexpr Stream kStreams[] = {
    {"l3_cbr_44k_stereo", "mp3", 44100, 2, 1152},  // MPEG-1 layer III, CBR, "Info" frame
    {"l3_vbr_44k_stereo", "mp3", 44100, 2, 1152},  // MPEG-1 layer III, VBR, "Xing" frame with table
    {"l3_22k_mono", "mp3", 22050, 1, 576},         // MPEG-2 layer III
    {"l3_8k_mono", "mp3", 8000, 1, 576},           // MPEG-2.5 layer III
    {"l2_44k_stereo", "mp2", 44100, 2, 1152},      // MPEG-1 layer II
    {"l2_24k_mono", "mp2", 24000, 1, 1152},        // MPEG-2 layer II
    {"l3_vbr_no_header", "mp3", 44100, 2, 1152},   // MPEG-1 layer III, VBR without any header
};

std::string StreamFile(const Stream& s) { return std::string("mpa/") + s.name + "." + s.extension; }
std::vector<int16_t> Reference(const Stream& s) { return Samples16(ReadFixture(std::string("mpa/") + s.name + ".ref.s16")); }

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class MpaStream : public ::testing::TestWithParam<Stream> {};

// Largest difference of two sample runs of one length.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST_P(MpaStream, DecodesAsMpg123WithoutGaplessTrimming) {
    const Stream& s = GetParam();
    const std::vector<int16_t> reference = Reference(s);
    ASSERT_FALSE(reference.empty());
    // From the file, in pieces of an odd size, and from memory in one piece per call.
    CMpaContext* context = nullptr;
    ASSERT_EQ(MpaOpenFileW(&context, Utf16(FixturePath(StreamFile(s))).c_str(), 1), MPA_OK);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 1001, &status);
    EXPECT_EQ(status, MPA_END);
    MpaOutputFormat format;
    ASSERT_EQ(MpaGetOutputFormat(context, &format), MPA_OK);
    EXPECT_EQ(format.sampleType, 0);
    EXPECT_EQ(format.samplesPerSec, s.rate);
    EXPECT_EQ(format.channels, s.channels);
    MpaClose(context);
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_LE(MaxDifference(decoded, reference), 1);

    MemoryInput input(ReadFixture(StreamFile(s)));
    context = OpenMemory(&input);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DecodeAll(context, 1 << 20, &status), decoded);
    MpaClose(context);
}

TEST_P(MpaStream, DurationWithinOneFrameOfTheAudio) {
    const Stream& s = GetParam();
    MemoryInput input(ReadFixture(StreamFile(s)));
    CMpaContext* context = OpenMemory(&input);
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    MpaClose(context);
    // Whole frames, then whole milliseconds: at most a frame and a millisecond short.
    const double trueMs = Reference(s).size() / s.channels * 1000.0 / s.rate;
    EXPECT_NEAR(duration, trueMs, s.samplesPerFrame * 1000.0 / s.rate + 1) << s.name;
}

// Where the audio after a seek starts in the reference: the decoder starts
// afresh, so its first frames are passed over and the rest is looked up.
// Ten seeks: each lands on the start of the frame holding the time asked,
// GetTime tells that start, and the audio from there equals the one-pass
// reading from that frame on; a seek to the duration ends the stream.
TEST_P(MpaStream, SeekLandsOnTheFrameHoldingTheTime) {
    const Stream& s = GetParam();
    const std::vector<int16_t> reference = Reference(s);
    MemoryInput input(ReadFixture(StreamFile(s)));
    CMpaContext* context = OpenMemory(&input);
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    for (int point = 0; point < 10; ++point) {
        const int32_t t = duration * point / 10 + point * 7;
        ASSERT_EQ(MpaSeekToTime(context, t), MPA_OK) << t;
        const int64_t frame = static_cast<int64_t>(t) * s.rate / 1000 / s.samplesPerFrame;
        const int64_t landing = frame * s.samplesPerFrame;
        int32_t now = -1;
        MpaGetTime(context, &now);
        EXPECT_EQ(now, static_cast<int32_t>(landing * 1000 / s.rate)) << t;
        int32_t status = 0;
        const std::vector<int16_t> after = DecodeAll(context, 4096, &status);
        EXPECT_EQ(status, MPA_END);
        const auto from = static_cast<size_t>(landing * s.channels);
        ASSERT_LE(from, reference.size()) << t;
        ASSERT_EQ(after.size(), reference.size() - from) << t;
        EXPECT_LE(MaxDifference(after, std::vector<int16_t>(reference.begin() + static_cast<ptrdiff_t>(from),
                                                             reference.end())), 1) << s.name << " at " << t;
    }
    ASSERT_EQ(MpaSeekToTime(context, duration), MPA_OK);
    int32_t status = 0;
    EXPECT_TRUE(DecodeAll(context, 4096, &status).empty());
    EXPECT_EQ(status, MPA_END);
    int32_t now = -1;
    MpaGetTime(context, &now);
    EXPECT_EQ(now, duration);
    MpaClose(context);
}

// The end is not final: a seek to 0 delivers the stream again; counting
// every frame first changes nothing in what decoding then gives.
TEST_P(MpaStream, DecodesAgainAfterTheEndAndAfterCounting) {
    const Stream& s = GetParam();
    MemoryInput input(ReadFixture(StreamFile(s)));
    CMpaContext* context = OpenMemory(&input);
    int32_t status = 0;
    const std::vector<int16_t> first = DecodeAll(context, 8192, &status);
    ASSERT_EQ(status, MPA_END);
    int32_t got = 0;
    EXPECT_EQ(MpaDecode(context, reinterpret_cast<uint8_t*>(&got), 4, &got), MPA_END);

    ASSERT_EQ(MpaSeekToTime(context, 0), MPA_OK);
    int64_t counted = 0;
    while (MpaDecodeCount(context, &got) == MPA_OK) counted += got;
    EXPECT_EQ(counted, static_cast<int64_t>(first.size() * 2));

    ASSERT_EQ(MpaSeekToTime(context, 0), MPA_OK);
    EXPECT_EQ(DecodeAll(context, 8192, &status), first);
    EXPECT_EQ(status, MPA_END);
    MpaClose(context);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpaStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });


// Start-up on a stream: the status of the duration query and the duration.
struct Started {
    int32_t status;
    int32_t duration;
};

Started Start(MemoryInput* input, CallbackSet set = {}) {
    CMpaContext* context = OpenMemory(input, set);
    Started started{};
    started.status = MpaGetDuration(context, &started.duration);
    MpaClose(context);
    return started;
}

// A synchsafe ID3v2 header with the body length given in its four size bytes.
std::vector<uint8_t> Id3Header(const uint8_t size[4]) {
    return {'I', 'D', '3', 3, 0, 0, size[0], size[1], size[2], size[3]};
}

TEST(MpaContext, Id3v2TagIsSkippedAndItsLengthLeftOutOfTheDuration) {
    const uint8_t thousand[4] = {0, 0, 0x07, 0x68};  // 7 x 128 + 104
    MemoryInput input(Id3Header(thousand));
    input.bytes.resize(1010, 0);
    Append(&input.bytes, SilentFrames(20));
    CMpaContext* context = OpenMemory(&input);
    ASSERT_EQ(MpaSeekToTime(context, 0), MPA_OK);
    EXPECT_EQ(input.seeks.back(), 1010);
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    EXPECT_EQ(duration, 522);  // the 20 frames of 1152 samples, indexed
    MpaClose(context);
    // Without seeking, from the length: floor(8340 / 417.96) = 19 frames.
    MemoryInput unseekable(input.bytes);
    EXPECT_EQ(Start(&unseekable, {false, true}).duration, 496);
}

TEST(MpaContext, TagLikeHeadersThatAreNoTagAreReadAgain) {
    const uint8_t notSynchsafe[4] = {0, 0, 0, 0x80};
    std::vector<std::vector<uint8_t>> heads = {Id3Header(notSynchsafe),
                                               {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 1},
                                               {'I', 'D', '3'}};
    for (const auto& head : heads) {
        MemoryInput input(head);
        Append(&input.bytes, SilentFrames(20));
        CMpaContext* context = OpenMemory(&input);
        ASSERT_EQ(MpaSeekToTime(context, 0), MPA_OK);
        EXPECT_EQ(input.seeks.back(), static_cast<int64_t>(head.size()));
        MpaClose(context);
    }
}

TEST(MpaContext, DurationFromTheLengthOfAConstantBitRateStream) {
    MemoryInput input(SilentFrames(20));
    input.declaredSize = 4180000;  // 417.959... bytes a frame, 10000 frames
    const Started started = Start(&input);
    EXPECT_EQ(started.status, MPA_OK);
    EXPECT_EQ(started.duration, 261224);
}

// A first frame with a "Xing" header (in MPEG-1 stereo at byte 36, or at 38
// behind a CRC): frame count, flags and an optional table of contents.
std::vector<uint8_t> XingFrame(uint32_t frames, bool crc, const std::vector<uint8_t>& toc = {}) {
    std::vector<uint8_t> frame = SilentFrame();
    if (crc) frame[1] = 0xFA;
    size_t at = crc ? 38 : 36;
    std::memcpy(frame.data() + at, "Xing", 4);
    frame[at + 7] = static_cast<uint8_t>(1 | (toc.empty() ? 0 : 4));
    for (int i = 0; i < 4; ++i) frame[at + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(frames >> (24 - 8 * i));
    std::copy(toc.begin(), toc.end(), frame.begin() + static_cast<ptrdiff_t>(at + 12));
    return frame;
}

// Inputs that cannot be indexed: without a length, or with one that the
// input does not hold.
TEST(MpaContext, DurationFromTheXingFrameCountWhateverTheLength) {
    for (const bool crc : {false, true}) {
        for (const int64_t size : {int64_t{-1}, int64_t{100000000}}) {
            std::vector<uint8_t> stream = XingFrame(5000, crc);
            for (int i = 0; i < 10; ++i) Append(&stream, XingFrame(5000, crc));
            MemoryInput input(stream);
            input.declaredSize = size;
            const Started started = Start(&input, {true, size >= 0});
            EXPECT_EQ(started.status, MPA_OK);
            EXPECT_EQ(started.duration, 130612) << crc << " " << size;
        }
    }
}

// Without a length, a "VBRI" frame's count gives the duration.
TEST(MpaContext, VbriFrameCountGivesTheDurationOfAnInputThatCannotSeek) {
    MemoryInput input(ReadFixture("mpa/l3_vbri.mp3"));
    const size_t samples = ReadFixture("mpa/l3_vbri.ref.s16").size() / 4;  // 16-bit stereo
    const Started started = Start(&input, {false, false});
    EXPECT_EQ(started.status, MPA_OK);
    EXPECT_EQ(started.duration, static_cast<int32_t>(samples * 1000 / 44100));
}

TEST(MpaContext, AbsurdXingCountsFallBackToTheLength) {
    for (const uint32_t frames : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        MemoryInput input(XingFrame(frames, false));
        Append(&input.bytes, SilentFrames(19));
        input.declaredSize = 4180000;
        EXPECT_EQ(Start(&input).duration, 261224) << frames;
    }
}

TEST(MpaContext, SeekTableOutOfOrderStaysInsideTheStream) {
    std::vector<uint8_t> toc(100);
    for (size_t i = 0; i < toc.size(); ++i) toc[i] = static_cast<uint8_t>((i * 97 + 50) % 256);
    MemoryInput input(XingFrame(40, false, toc));
    Append(&input.bytes, SilentFrames(39));
    const auto length = static_cast<int64_t>(input.bytes.size());
    CMpaContext* context = OpenMemory(&input);
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    for (int32_t t = 0; t <= duration; t += duration / 50) {
        const int32_t status = MpaSeekToTime(context, t);
        EXPECT_EQ(status, MPA_OK) << t;
        EXPECT_GE(input.seeks.back(), 0);
        EXPECT_LE(input.seeks.back(), length);
        int32_t status2 = 0;
        DecodeAll(context, 4096, &status2);
        EXPECT_EQ(status2, MPA_END);
    }
    MpaClose(context);
}

TEST(MpaContext, SeekingWithoutLengthOrSeekCallback) {
    MemoryInput input(SilentFrames(20));
    CMpaContext* context = OpenMemory(&input, {true, false});
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(MpaSeekToTime(context, 0), MPA_OK);
    EXPECT_EQ(input.seeks.back(), 0);
    EXPECT_EQ(MpaSeekToTime(context, 100), MPA_ERR_NOSEEK);
    MpaClose(context);

    MemoryInput unseekable(SilentFrames(20));
    context = OpenMemory(&unseekable, {false, true});
    EXPECT_EQ(MpaSeekToTime(context, 0), MPA_ERR_NOSEEK);
    int32_t status = 0;
    EXPECT_EQ(DecodeAll(context, 4096, &status).size(), 20u * 1152 * 2);
    EXPECT_EQ(status, MPA_END);
    MpaClose(context);
}

// A declared length past 2 GiB: the duration and the positions of late
// times follow it; the input refuses a seek past its real bytes.
TEST(MpaContext, PositionsPastTwoGibibytes) {
    MemoryInput input(SilentFrames(20));
    input.declaredSize = int64_t{3} << 30;
    CMpaContext* context = OpenMemory(&input);
    int32_t duration = 0;
    ASSERT_EQ(MpaGetDuration(context, &duration), MPA_OK);
    EXPECT_EQ(duration, static_cast<int32_t>(std::floor((int64_t{3} << 30) / (144000.0 * 128 / 44100)) * 1152 * 1000 / 44100));
    EXPECT_EQ(MpaSeekToTime(context, duration), MPA_ERR_SEEK);
    EXPECT_NEAR(static_cast<double>(input.seeks.back()), static_cast<double>(int64_t{3} << 30), 1000.0);
    // The context is intact: the start is still there.
    ASSERT_EQ(MpaSeekToTime(context, 0), MPA_OK);
    int32_t status = 0;
    EXPECT_EQ(DecodeAll(context, 4096, &status).size(), 20u * 1152 * 2);
    MpaClose(context);
}

TEST(MpaContext, RequestSmallerThanOneSampleFrame) {
    MemoryInput input(SilentFrames(5));
    CMpaContext* context = OpenMemory(&input);
    uint8_t buffer[8] = {};
    int32_t got = -1;
    EXPECT_EQ(MpaDecode(context, buffer, 3, &got), MPA_OK);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(MpaDecode(context, buffer, 7, &got), MPA_OK);
    EXPECT_EQ(got, 4);
    int32_t time = -1;
    EXPECT_EQ(MpaGetTime(context, &time), MPA_OK);
    EXPECT_EQ(time, 0);
    MpaClose(context);
}

// Every call that needs the start-up fails the same way once it failed.
void ExpectStreamErrorThatStays(MemoryInput* input) {
    CMpaContext* context = OpenMemory(input);
    int32_t value = 0;
    uint8_t buffer[64];
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(MpaGetDuration(context, &value), MPA_ERR_STREAM);
        EXPECT_EQ(MpaDecode(context, buffer, sizeof buffer, &value), MPA_ERR_STREAM);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(MpaDecodeCount(context, &value), MPA_ERR_STREAM);
        EXPECT_EQ(MpaSeekToTime(context, 0), MPA_ERR_STREAM);
    }
    MpaOutputFormat format{};
    EXPECT_EQ(MpaGetOutputFormat(context, &format), MPA_OK);
    EXPECT_EQ(format.channels, 0);
    MpaClose(context);
}

TEST(MpaContext, StreamsWithoutConfirmedFramesFailToStart) {
    std::mt19937 random(1234);
    MemoryInput noise({});
    for (int i = 0; i < 200000; ++i) noise.bytes.push_back(static_cast<uint8_t>(random()));
    ExpectStreamErrorThatStays(&noise);

    // Headers every 1000 bytes, each for a frame of 417: the gap to the next
    // is beyond 512 bytes, so none is confirmed; the finder gives up within
    // its window instead of reading the whole input.
    MemoryInput unchained({});
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> piece = SilentFrame();
        piece.resize(1000, 0);
        Append(&unchained.bytes, piece);
    }
    ExpectStreamErrorThatStays(&unchained);
    EXPECT_LE(unchained.position, 64 * 1024 + 4096);

    // A lone frame counts only when it starts the input and ends it.
    MemoryInput loneBeforeJunk(SilentFrame());
    loneBeforeJunk.bytes.resize(loneBeforeJunk.bytes.size() + 100, 0);
    ExpectStreamErrorThatStays(&loneBeforeJunk);
    MemoryInput loneAfterJunk(std::vector<uint8_t>(100, 0));
    Append(&loneAfterJunk.bytes, SilentFrame());
    ExpectStreamErrorThatStays(&loneAfterJunk);
    MemoryInput empty({});
    ExpectStreamErrorThatStays(&empty);

    // A tag that claims more than the input holds.
    const uint8_t huge[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    MemoryInput tagged(Id3Header(huge));
    Append(&tagged.bytes, SilentFrames(20));
    ExpectStreamErrorThatStays(&tagged);
}

TEST(MpaContext, ShortStreamsOpenWhenTheirHeadersChainToTheEnd) {
    const Stream& s = kStreams[3];  // 8000 Hz: frames of 144 bytes, the full confirmation needs 1972
    const std::vector<uint8_t> file = ReadFixture(StreamFile(s));
    const std::vector<int16_t> reference = Reference(s);
    MemoryInput input(std::vector<uint8_t>(file.begin(), file.begin() + 5 * 144));
    CMpaContext* context = OpenMemory(&input);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 4096, &status);
    EXPECT_EQ(status, MPA_END);
    ASSERT_EQ(decoded.size(), 5u * 576);  // frames of 144 bytes leave LAME no room for an "Info" frame
    EXPECT_LE(MaxDifference(decoded, reference), 1);
    MpaClose(context);
}

TEST(MpaContext, TruncatedLastFrameIsDropped) {
    const Stream& s = kStreams[0];
    std::vector<uint8_t> file = ReadFixture(StreamFile(s));
    file.resize(file.size() - 200);
    MemoryInput input(file);
    CMpaContext* context = OpenMemory(&input);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 4096, &status);
    EXPECT_EQ(status, MPA_END);
    const std::vector<int16_t> reference = Reference(s);
    EXPECT_EQ(decoded.size(), reference.size() - 1152 * 2);
    MpaClose(context);
}

TEST(MpaContext, ReadErrorsAfterTheStartEndDecodingWithTheirStatus) {
    MemoryInput input(ReadFixture(StreamFile(kStreams[0])));
    input.failReadsFrom = 5000;
    CMpaContext* context = OpenMemory(&input);
    int32_t status = 0;
    EXPECT_FALSE(DecodeAll(context, 4096, &status).empty());
    EXPECT_EQ(status, MPA_ERR_READ);
    MpaClose(context);

    MemoryInput early(ReadFixture(StreamFile(kStreams[0])));
    early.failReadsFrom = 0;
    EXPECT_EQ(Start(&early).status, MPA_ERR_STREAM);
}

// MPEG-1 layer II frames, 44100 Hz joint stereo at 64 kbit/s (subband limit
// 8), silent; an intensity bound of 16 subbands makes a frame undecodable.
std::vector<uint8_t> LayerTwoFrame(bool decodable) {
    std::vector<uint8_t> frame(144000 * 64 / 44100, 0);
    const uint8_t header[4] = {0xFF, 0xFD, 0x40, static_cast<uint8_t>(decodable ? 0x40 : 0x70)};
    std::copy(header, header + 4, frame.begin());
    return frame;
}

TEST(MpaContext, FrameThatFailsToDecodeGivesOneFrameOfSilence) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 10; ++i) Append(&stream, LayerTwoFrame(i != 5));
    MemoryInput input(stream);
    CMpaContext* context = OpenMemory(&input);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 4096, &status);
    EXPECT_EQ(status, MPA_END);
    EXPECT_EQ(decoded.size(), 10u * 1152 * 2);
    EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](int16_t v) { return v == 0; }));
    int32_t time = 0;
    MpaGetTime(context, &time);
    EXPECT_EQ(time, 261);  // 10 x 1152 samples at 44100 Hz
    MpaClose(context);
}

TEST(MpaContext, ArgumentsAndOpening) {
    MemoryInput input(SilentFrames(5));
    CMpaContext* context = nullptr;
    MpaCallbacks callbacks = Callbacks();
    EXPECT_EQ(MpaOpenCallbacks(&context, &callbacks, &input, 2), MPA_ERR_MODE);
    EXPECT_EQ(MpaOpenCallbacks(nullptr, &callbacks, &input, 0), MPA_ERR_PARAM);
    EXPECT_EQ(MpaOpenCallbacks(&context, nullptr, &input, 0), MPA_ERR_PARAM);
    callbacks.read = nullptr;
    EXPECT_EQ(MpaOpenCallbacks(&context, &callbacks, &input, 0), MPA_ERR_PARAM);
    callbacks = Callbacks();
    callbacks.tell = nullptr;
    EXPECT_EQ(MpaOpenCallbacks(&context, &callbacks, &input, 0), MPA_ERR_PARAM);
    EXPECT_EQ(context, nullptr);

    EXPECT_EQ(MpaOpenFileW(&context, u"/nonexistent/file.mp3", 0), MPA_ERR_OPEN);
    EXPECT_EQ(MpaOpenFileW(&context, u"x.mp3", 2), MPA_ERR_MODE);

    context = OpenMemory(&input);
    ASSERT_NE(context, nullptr);
    int32_t value = 0;
    EXPECT_EQ(MpaDecode(context, nullptr, 4, &value), MPA_ERR_PARAM);
    EXPECT_EQ(MpaDecode(context, reinterpret_cast<uint8_t*>(&value), 4, nullptr), MPA_ERR_PARAM);
    EXPECT_EQ(MpaDecode(nullptr, nullptr, 0, &value), MPA_ERR_PARAM);
    EXPECT_EQ(MpaDecodeCount(context, nullptr), MPA_ERR_PARAM);
    EXPECT_EQ(MpaSeekToTime(nullptr, 0), MPA_ERR_PARAM);
    EXPECT_EQ(MpaGetTime(context, nullptr), MPA_ERR_PARAM);
    EXPECT_EQ(MpaGetDuration(context, nullptr), MPA_ERR_PARAM);
    EXPECT_EQ(MpaGetOutputFormat(context, nullptr), MPA_ERR_PARAM);
    EXPECT_EQ(input.position, 0);  // nothing read before the first call that starts
    int closed = 0;
    MpaSetCloseHook(context, [](void* handle) { ++*static_cast<int*>(handle); }, &closed);
    MpaClose(context);
    EXPECT_EQ(closed, 1);
    MpaClose(nullptr);
}

}  // namespace
}  // namespace zv::test
