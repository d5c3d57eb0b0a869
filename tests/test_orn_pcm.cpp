// COrnPCM: records rewritten in the caller's memory, refusals, conversions
// through the stream and the answers of a closed codec.
#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"

namespace {

using zv::test::PcmFormat;
using zv::test::StreamHeader;

class OrnPcm : public ::testing::Test {
protected:
    void SetUp() override { codec_ = OrnAudioCreate(AUDIO_CODEC_PCM, ORN_AUDIO_VERSION); }
    void TearDown() override { EXPECT_EQ(OrnAudioRelease(codec_, AUDIO_CODEC_PCM, ORN_AUDIO_VERSION), 1); }
    IOrnAudio* codec_ = nullptr;
};

TEST_F(OrnPcm, NonPcmTagIsRefusedAndRecordsStayUntouched) {
    WAVEFORMATEX src = PcmFormat(8000, 1, 16);
    WAVEFORMATEX dst = PcmFormat(8000, 1, 4);
    dst.wFormatTag = 2;
    dst.nBlockAlign = 0;
    const WAVEFORMATEX srcBefore = src, dstBefore = dst;
    EXPECT_EQ(codec_->Open(&src, &dst), 0);
    EXPECT_EQ(std::memcmp(&src, &srcBefore, sizeof src), 0);
    EXPECT_EQ(std::memcmp(&dst, &dstBefore, sizeof dst), 0);
    EXPECT_EQ(codec_->Open(nullptr, &dst), 0);
}

TEST_F(OrnPcm, RecordsAreRewrittenIntoCanonicalPcm) {
    WAVEFORMATEX src = PcmFormat(8000, 2, 16);
    src.nBlockAlign = 0;
    src.nAvgBytesPerSec = 0;
    src.cbSize = 22;
    WAVEFORMATEX dst = PcmFormat(16000, 1, 8);
    dst.nBlockAlign = 7;
    dst.nAvgBytesPerSec = 1;
    EXPECT_EQ(codec_->Open(&src, &dst), 1);
    EXPECT_EQ(src.nBlockAlign, 4);
    EXPECT_EQ(src.nAvgBytesPerSec, 32000u);
    EXPECT_EQ(src.cbSize, 0);
    EXPECT_EQ(dst.nBlockAlign, 1);
    EXPECT_EQ(dst.nAvgBytesPerSec, 16000u);
    // Rewritten also when the service then refuses the pair.
    WAVEFORMATEX odd = PcmFormat(8000, 9, 16);
    odd.nBlockAlign = 0;
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    EXPECT_EQ(codec_->Open(&odd, &pcm), 0);
    EXPECT_EQ(odd.nBlockAlign, 18);
    EXPECT_EQ(odd.nAvgBytesPerSec, 144000u);
}

TEST_F(OrnPcm, ClosedCodecAnswers) {
    uint8_t in[8] = {}, out[8] = {};
    ACMSTREAMHEADER h = StreamHeader(in, 8, out, 8);
    h.cbSrcLengthUsed = 5;
    h.cbDstLengthUsed = 6;
    EXPECT_EQ(codec_->Encode(&h), 1);
    EXPECT_EQ(h.cbSrcLengthUsed, 5u);
    EXPECT_EQ(h.cbDstLengthUsed, 6u);
    EXPECT_EQ(codec_->Decode(&h), 1);
    EXPECT_EQ(h.cbSrcLengthUsed, 0u);
    EXPECT_EQ(h.cbDstLengthUsed, 0u);
    uint32_t size = 77;
    EXPECT_EQ(codec_->GetDstSize(8, &size), 0);
    EXPECT_EQ(codec_->GetSrcSize(8, &size), 0);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(codec_->Close(), 1);
}

// Encode and Decode both run the direction of Open; stale used lengths are
// replaced by this conversion's; a cut frame stays with the caller.
TEST_F(OrnPcm, ConvertsThroughTheStream) {
    WAVEFORMATEX src = PcmFormat(8000, 2, 16), dst = PcmFormat(8000, 1, 8);
    ASSERT_EQ(codec_->Open(&src, &dst), 1);
    const uint8_t in[] = {0x00, 0x10, 0x00, 0x30, 0x00, 0x80, 0x00, 0x80, 0x55};
    for (auto op : {&IOrnAudio::Encode, &IOrnAudio::Decode}) {
        uint8_t out[4] = {};
        ACMSTREAMHEADER h = StreamHeader(in, sizeof in, out, sizeof out);
        h.cbSrcLengthUsed = 99;
        h.cbDstLengthUsed = 99;
        EXPECT_EQ((codec_->*op)(&h), 0);
        EXPECT_EQ(h.cbSrcLengthUsed, 8u);
        EXPECT_EQ(h.cbDstLengthUsed, 2u);
        EXPECT_EQ(out[0], 0xA0);  // mean 0x2000, then (s + 32768) >> 8
        EXPECT_EQ(out[1], 0x00);
    }
    uint32_t size = 0;
    EXPECT_EQ(codec_->GetDstSize(400, &size), 1);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(codec_->GetSrcSize(100, &size), 1);
    EXPECT_EQ(size, 400u);
}

// A second Open replaces the open stream (the first one is closed, which the
// leak checker of the sanitizer build sees).
TEST_F(OrnPcm, ReopenReplacesTheStream) {
    WAVEFORMATEX a = PcmFormat(8000, 1, 16), b = PcmFormat(16000, 1, 16);
    ASSERT_EQ(codec_->Open(&a, &b), 1);
    WAVEFORMATEX c = PcmFormat(8000, 1, 16), d = PcmFormat(8000, 1, 16);
    ASSERT_EQ(codec_->Open(&c, &d), 1);
    uint32_t size = 0;
    EXPECT_EQ(codec_->GetDstSize(320, &size), 1);
    EXPECT_EQ(size, 320u);
    EXPECT_EQ(codec_->Close(), 1);
    EXPECT_EQ(codec_->Close(), 1);
}

}  // namespace
