// The MPEG audio frame decoder over libmpg123: frames after junk decode as
// the mpg123 tool decodes them, a reset starts afresh wherever the next
// frame stands, and damaged frames give the same bytes whatever the heap
// held before.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "mpa_test_support.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/mpg123_frame_decoder.h"
#include "test_support.h"

namespace zv::test {
namespace {

using platform::CMpaFrameFinder;
using platform::CMpg123FrameDecoder;
using platform::MpaFrame;

// Samples of a and b (of one length) that differ by more than 1.
size_t SamplesOffByMoreThanOne(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    size_t off = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) off += std::abs(a[i] - b[i]) > 1;
    return off;
}

// tests/fixtures/mpa/<name>.mp3: 586 zero bytes between two frames, and the
// samples of `mpg123 --no-gapless` for it.
class JunkBetweenFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(JunkBetweenFrames, DecodesAsMpg123) {
    const std::string name = std::string("mpa/") + GetParam();
    const std::vector<int16_t> reference = Samples16(ReadFixture(name + ".ref.s16"));
    MemoryInput input(ReadFixture(name + ".mp3"));
    file::CMpaContext* context = OpenMemory(&input);
    ASSERT_NE(context, nullptr);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 4096, &status);
    file::MpaClose(context);
    EXPECT_EQ(status, file::MPA_END);
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_EQ(SamplesOffByMoreThanOne(decoded, reference), 0u);
}

// The CBR frame after the junk begins its main data in the bytes before it;
// in the VBR file the next frame does so too.
INSTANTIATE_TEST_SUITE_P(Fixtures, JunkBetweenFrames,
                         ::testing::Values("l3_gap_cbr_44k_stereo", "l3_gap_vbr_44k_stereo"));

struct StoredFrame {
    std::vector<uint8_t> bytes;
    MpaFrame frame;  // data points into bytes
};

std::vector<StoredFrame> FramesOf(const std::vector<uint8_t>& file) {
    CMpaFrameFinder finder;
    finder.Reset(0);
    std::vector<StoredFrame> frames;
    size_t at = 0;
    MpaFrame frame;
    while (!finder.GaveUp()) {
        if (finder.NextFrame(&frame)) {
            frames.push_back({std::vector<uint8_t>(frame.data, frame.data + frame.length), frame});
            continue;
        }
        if (finder.InputEnded()) break;
        at += finder.Feed(file.data() + at, file.size() - at);
        if (at == file.size()) finder.EndInput();
    }
    for (StoredFrame& stored : frames) stored.frame.data = stored.bytes.data();
    return frames;
}

std::vector<int16_t> DecodeFrames(CMpg123FrameDecoder& decoder, const std::vector<StoredFrame>& frames, size_t from,
                                  size_t to) {
    std::vector<int16_t> samples;
    std::vector<int16_t> frameSamples(4608);
    for (size_t i = from; i < to; ++i) {
        size_t count = 0;
        EXPECT_EQ(decoder.Decode(frames[i].frame, frameSamples.data(), frameSamples.size(), &count),
                  CMpg123FrameDecoder::Result::kAudio)
            << "frame " << i;
        samples.insert(samples.end(), frameSamples.begin(), frameSamples.begin() + static_cast<ptrdiff_t>(count));
    }
    return samples;
}

// A seek resets the decoder and hands it a frame from elsewhere: that frame
// is no gap, and decoding from it gives what a new decoder gives.
TEST(Mpg123FrameDecoder, ResetStartsAfreshWhereverTheNextFrameStands) {
    const std::vector<StoredFrame> frames = FramesOf(ReadFixture("mpa/l3_vbr_44k_stereo.mp3"));
    ASSERT_GE(frames.size(), 20u);
    CMpg123FrameDecoder fresh;
    const std::vector<int16_t> expected = DecodeFrames(fresh, frames, 12, 20);
    CMpg123FrameDecoder seeking;
    DecodeFrames(seeking, frames, 1, 6);
    seeking.Reset();
    EXPECT_EQ(DecodeFrames(seeking, frames, 12, 20), expected);
}

// The decoding in a child process whose allocations are filled with `fill`
// (glibc's MALLOC_PERTURB_, and AddressSanitizer's fill in that build).
std::vector<uint8_t> DecodeInChild(const std::string& path, int fill, int* exitStatus) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan != nullptr ? asan : "") +
                                        ":max_malloc_fill_size=16777216:malloc_fill_byte=" +
                                        std::to_string(fill ^ 0xff);
        setenv("MALLOC_PERTURB_", std::to_string(fill).c_str(), 1);
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        execl(ZV_MPA_DECODE_CHILD, ZV_MPA_DECODE_CHILD, path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;) {
        if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < 0 && errno != EINTR) break;
    }
    close(pipeEnds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    *exitStatus = status;
    return bytes;
}

// Two frames whose damaged mixed block leaves libmpg123's layer III scratch
// partly unwritten: the second frame's samples must not come from the heap.
TEST(Mpg123FrameDecoder, DamagedFramesDecodeAlikeWhateverTheHeapHeld) {
    const std::string path = FixturePath("mpa/l3_damaged_two_frames.mp3");
    int status = 0;
    const std::vector<uint8_t> first = DecodeInChild(path, 0x01, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(first.size(), 2 * 576 * sizeof(int16_t));
    for (const int fill : {0x55, 0xaa, 0xff}) {
        EXPECT_TRUE(DecodeInChild(path, fill, &status) == first) << "allocations filled with " << (fill ^ 0xff);
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace zv::test
