// GSM 06.10 in WAV #49 blocks through the conversion service: bit-exact
// against SoX (libgsm) on files made by SoX and by FFmpeg's libgsm_ms
// encoder and on hostile blocks; continuity across conversions, the start
// reset, size queries and the records it takes.
#include <gtest/gtest.h>

#include <algorithm>

#include "acm_test_stream.h"
#include "wav_fixture.h"

namespace {

using namespace zv::test;
using namespace zv::platform;

constexpr uint32_t kBlock = 65;
constexpr uint32_t kBlockPcm = 640;
constexpr uint32_t kStartEnd = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

// The record SoX and FFmpeg write: tag 49, mono 8000 Hz, 65-byte blocks,
// two extra bytes with 320 samples per block.
struct GsmRecord {
    WAVEFORMATEX fixed{49, 1, 8000, 1625, 65, 0, 2};
    uint16_t samplesPerBlock = 320;
};

class SoxDecodes : public ::testing::TestWithParam<const char*> {};

// The whole data chunk in one conversion, then in pieces of many sizes
// (cut blocks wait in the stream for their rest), each into the size the
// service asks for, give SoX's samples.
TEST_P(SoxDecodes, SameSamplesInOneGoAndInPieces) {
    const std::string name = GetParam();
    WavFixture wav = ReadWavFixture("acm/" + name + ".wav");
    ASSERT_FALSE(wav.data.empty());
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const std::vector<uint8_t> whole = ConvertWhole(wav.record(), &pcm, wav.data);
    const std::vector<uint8_t> reference = ReadFixture("acm/" + name + ".sox.raw");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(Samples16(whole), Samples16(reference));
    for (const size_t piece : {size_t{1}, size_t{32}, size_t{64}, size_t{65}, size_t{66}, size_t{1000}}) {
        EXPECT_EQ(ConvertInPieces(*wav.record(), pcm, wav.data, piece), whole) << "piece " << piece;
    }
}

// SoX's file declares one byte past its last block, FFmpeg's does not; the
// hostile file holds a block of zeros, one of 0xFF and random blocks.
INSTANTIATE_TEST_SUITE_P(Fixtures, SoxDecodes,
                         ::testing::Values("gsm_sox_mono", "gsm_ffmpeg_mono", "gsm_hostile_mono"));

// Whole-block conversions leave the cut block to the caller; the decoder
// state runs on into the next conversion unless it starts the signal anew.
TEST(GsmStream, BlockAlignContinuityAndStart) {
    WavFixture wav = ReadWavFixture("acm/gsm_sox_mono.wav");
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const std::vector<uint8_t> whole = ConvertWhole(wav.record(), &pcm, wav.data);
    ASSERT_GE(whole.size(), 4 * kBlockPcm);
    Stream s(*wav.record(), pcm);
    const std::vector<uint8_t> head(wav.data.begin(), wav.data.begin() + 2 * kBlock + 40);
    const std::vector<uint8_t> next(wav.data.begin() + 2 * kBlock, wav.data.begin() + 4 * kBlock);
    uint32_t used = 0;
    const auto first = s.Convert(head, 4 * kBlockPcm, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START, &used);
    EXPECT_EQ(used, 2 * kBlock);
    const auto second = s.Convert(next, 4 * kBlockPcm, ACM_STREAMCONVERTF_BLOCKALIGN, &used);
    EXPECT_EQ(used, 2 * kBlock);
    std::vector<uint8_t> joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, std::vector<uint8_t>(whole.begin(), whole.begin() + 4 * kBlockPcm));
    // The same blocks as the start of a signal decode as a fresh decoder
    // decodes them, not as the continuation they were above.
    const auto restarted = s.Convert(next, 4 * kBlockPcm, kStartEnd, &used);
    EXPECT_EQ(restarted, ConvertWhole(wav.record(), &pcm, next));
    EXPECT_NE(restarted, second);
    // No room for a whole block: nothing is taken.
    EXPECT_TRUE(s.Convert(next, kBlockPcm - 1, ACM_STREAMCONVERTF_BLOCKALIGN, &used).empty());
    EXPECT_EQ(used, 0u);
    // The end flag drops a block cut short: it holds no pair of frames.
    EXPECT_EQ(s.Convert(head, 4 * kBlockPcm, kStartEnd, &used).size(), 2 * kBlockPcm);
    EXPECT_EQ(used, head.size());
}

TEST(GsmStream, SizesFollowTheBlockLayout) {
    GsmRecord gsm;
    Stream s(gsm.fixed, PcmFormat(8000, 1, 16));
    ASSERT_EQ(s.result(), 0u);
    struct Case {
        uint32_t bytes, flags, expected;
    };
    const Case cases[] = {
        {kBlock, ACM_STREAMSIZEF_SOURCE, kBlockPcm},
        {kBlock * 75 + 1, ACM_STREAMSIZEF_SOURCE, kBlockPcm * 76},
        {0, ACM_STREAMSIZEF_SOURCE, 0},
        {kBlockPcm, ACM_STREAMSIZEF_DESTINATION, kBlock},
        {kBlockPcm * 3 - 1, ACM_STREAMSIZEF_DESTINATION, kBlock * 2},
        {kBlockPcm - 1, ACM_STREAMSIZEF_DESTINATION, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(s.Size(c.bytes, c.flags), c.expected) << c.bytes << " flags " << c.flags;
    uint32_t out = 0;
    EXPECT_EQ(acmStreamSize(s.get(), UINT32_MAX, &out, ACM_STREAMSIZEF_SOURCE), ACMERR_NOTPOSSIBLE);
}

TEST(GsmStream, TakesOnlyTheWav49Layout) {
    struct Case {
        const char* what;
        void (*change)(GsmRecord&, WAVEFORMATEX&);
        bool opens;
    };
    const Case cases[] = {
        {"SoX's record", [](GsmRecord&, WAVEFORMATEX&) {}, true},
        {"no extra bytes", [](GsmRecord& g, WAVEFORMATEX&) { g.fixed.cbSize = 0; }, true},
        {"stereo", [](GsmRecord& g, WAVEFORMATEX& p) { g.fixed.nChannels = 2, p = PcmFormat(8000, 2, 16); }, false},
        // Frames decode alike at any rate of the PCM range.
        {"16000 Hz", [](GsmRecord& g, WAVEFORMATEX& p) { g.fixed.nSamplesPerSec = 16000, p = PcmFormat(16000, 1, 16); },
         true},
        {"44100 Hz", [](GsmRecord& g, WAVEFORMATEX& p) { g.fixed.nSamplesPerSec = 44100, p = PcmFormat(44100, 1, 16); },
         true},
        {"500 Hz", [](GsmRecord& g, WAVEFORMATEX& p) { g.fixed.nSamplesPerSec = 500, p = PcmFormat(500, 1, 16); },
         false},
        {"one frame a block", [](GsmRecord& g, WAVEFORMATEX&) { g.fixed.nBlockAlign = 33; }, false},
        {"four frames a block", [](GsmRecord& g, WAVEFORMATEX&) { g.fixed.nBlockAlign = 130; }, false},
        {"160 samples a block", [](GsmRecord& g, WAVEFORMATEX&) { g.samplesPerBlock = 160; }, false},
        {"to 8-bit PCM", [](GsmRecord&, WAVEFORMATEX& p) { p = PcmFormat(8000, 1, 8); }, false},
        {"to another rate", [](GsmRecord&, WAVEFORMATEX& p) { p = PcmFormat(16000, 1, 16); }, false},
    };
    for (const Case& c : cases) {
        GsmRecord gsm;
        WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
        c.change(gsm, pcm);
        EXPECT_EQ(Stream(gsm.fixed, pcm).result(), c.opens ? 0u : ACMERR_NOTPOSSIBLE) << c.what;
    }
}

}  // namespace
