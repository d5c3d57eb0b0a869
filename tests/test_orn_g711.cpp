// The G.711 codec object: law and direction from the records, used lengths,
// size queries, sample doubling and the destination limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/g711.h"
#include "test_support.h"

namespace {

using zv::test::PcmFormat;
using zv::test::StreamHeader;

// Law codes take one byte per sample, so bytes per second equal the sample rate and a block is a
// single byte. The braces zero the remaining field, so no extra bytes are announced.
WAVEFORMATEX LawFormat(uint16_t tag, uint32_t rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = rate;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    return f;
}

// Each test gets its own codec and the same recording. Tests call Open again without Close to
// switch law or direction, so they also rely on a new Open replacing the old settings.
class OrnG711 : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so tests can use codec_ unchecked and
    // read up to 8000 samples of speech_.
    void SetUp() override {
        codec_ = OrnAudioCreate(AUDIO_CODEC_G711, ORN_AUDIO_VERSION);
        ASSERT_NE(codec_, nullptr);
        speech_ = zv::test::Samples16(zv::test::ReadFixture("g726/speech.raw"));
        ASSERT_GE(speech_.size(), 8000u);
    }
    void TearDown() override { EXPECT_EQ(OrnAudioRelease(codec_, AUDIO_CODEC_G711, ORN_AUDIO_VERSION), 1); }

    // The records are taken by value and are gone when this returns, so the codec may keep their
    // values but not their addresses.
    int32_t Open(WAVEFORMATEX src, WAVEFORMATEX dst) { return codec_->Open(&src, &dst); }

    IOrnAudio* codec_ = nullptr;
    std::vector<int16_t> speech_;
};

TEST_F(OrnG711, EncodesWholeSamplesWithTheLawOfTheDestinationTag) {
    struct Case {
        uint16_t tag;
        bool alaw;
    };
    // Only tag 6 selects A-law; the others give mu-law. In the last case both records carry tag 1,
    // and the codec still encodes.
    const Case cases[] = {{6, true}, {7, false}, {20289, false}, {1, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(Open(PcmFormat(8000, 1, 16), LawFormat(c.tag, 8000)), 1) << c.tag;
        // 321 bytes hold 160 whole samples and half of another. The odd byte is neither converted
        // nor counted, so both lengths give the same result.
        for (uint32_t length : {320u, 321u}) {
            std::vector<uint8_t> out(200, 0xEE);
            ACMSTREAMHEADER h = StreamHeader(speech_.data(), length, out.data(), static_cast<uint32_t>(out.size()));
            EXPECT_EQ(codec_->Encode(&h), 0);
            EXPECT_EQ(h.cbDstLengthUsed, 160u) << c.tag;
            EXPECT_EQ(h.cbSrcLengthUsed, 320u) << c.tag;
            for (int i = 0; i < 160; ++i) {
                const uint8_t expected = c.alaw ? zv::core::LinearToALaw(speech_[i]) : zv::core::LinearToMuLaw(speech_[i]);
                ASSERT_EQ(out[i], expected) << c.tag << " sample " << i;
            }
            // The destination has room for 200 codes, so this shows that the spare byte did not
            // produce one.
            EXPECT_EQ(out[160], 0xEE);
        }
    }
}

TEST_F(OrnG711, OpenNeedsOnePcmRecord) {
    // Neither tag is PCM, so there is no direction to choose.
    EXPECT_EQ(Open(LawFormat(2, 8000), LawFormat(6, 8000)), 0);
    EXPECT_EQ(codec_->Open(nullptr, nullptr), 0);
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    EXPECT_EQ(codec_->Open(&pcm, nullptr), 0);
}

// Source tag, source rate, destination rate -> doubling and the sizes.
struct DecodeCase {
    uint16_t tag;
    uint32_t srcRate;
    uint32_t dstRate;
    bool alaw;
    // True only for tag 20289 going from 8000 to 16000 Hz; tag 6 with the same rates is written
    // undoubled.
    bool doubling;
    // Follows the rates and not the doubling: 160 codes make 320 bytes, times 16000 / 8000 = 640,
    // for tag 6 as well.
    uint32_t dstSizeOf160;
};

// googletest finds this by argument lookup and uses it to describe the parameter of a failing
// case.
void PrintTo(const DecodeCase& s, std::ostream* os) {
    *os << "tag " << s.tag << ", " << s.srcRate << " -> " << s.dstRate << " Hz";
}

// Adds the parameter to the plain fixture, so SetUp, Open and the members serve these tests too.
class OrnG711Decode : public OrnG711, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(OrnG711Decode, DecodesTheLawAndDoublesOnlyThePrivateTag) {
    const DecodeCase c = GetParam();
    ASSERT_EQ(Open(LawFormat(c.tag, c.srcRate), PcmFormat(c.dstRate, 1, 16)), 1);
    std::vector<uint8_t> codes(160);
    // The factor 37 is odd, so modulo 256 the 160 codes are all different and cover both signs and
    // many magnitudes.
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<int16_t> out(400, 0x5A5A);
    ACMSTREAMHEADER h = StreamHeader(codes.data(), 160, out.data(), 800);
    h.cbSrcLengthUsed = h.cbDstLengthUsed = 12345;  // stale values
    EXPECT_EQ(codec_->Decode(&h), 0);
    const uint32_t factor = c.doubling ? 2 : 1;
    EXPECT_EQ(h.cbDstLengthUsed, 320u * factor);
    EXPECT_EQ(h.cbSrcLengthUsed, 160u);
    for (size_t i = 0; i < 160; ++i) {
        const int32_t expected = c.alaw ? zv::core::ALawToLinear(codes[i]) : zv::core::MuLawToLinear(codes[i]);
        // With doubling each sample appears twice in a row: code 3 fills out[6] and out[7].
        // Without it, code 3 fills out[3] alone.
        for (uint32_t k = 0; k < factor; ++k) ASSERT_EQ(out[i * factor + k], expected) << i;
    }
    EXPECT_EQ(out[160 * factor], 0x5A5A);
    uint32_t size = 0;
    EXPECT_EQ(codec_->GetDstSize(160, &size), 1);
    EXPECT_EQ(size, c.dstSizeOf160);
    // The answer is 640 / 2 for every pair. It takes no account of doubling, where 640 output
    // bytes come from 160 codes.
    EXPECT_EQ(codec_->GetSrcSize(640, &size), 1);
    EXPECT_EQ(size, 320u);
}

INSTANTIATE_TEST_SUITE_P(Pairs, OrnG711Decode,
                         ::testing::Values(DecodeCase{7, 8000, 8000, false, false, 320},
                                           DecodeCase{20289, 8000, 16000, false, true, 640},
                                           DecodeCase{20289, 8000, 8000, false, false, 320},
                                           DecodeCase{6, 8000, 16000, true, false, 640},
                                           DecodeCase{6, 8000, 8000, true, false, 320}));

TEST_F(OrnG711, ReopeningClearsTheDoubling) {
    ASSERT_EQ(Open(LawFormat(20289, 8000), PcmFormat(16000, 1, 16)), 1);
    // No Close in between: the second Open itself has to drop the doubling chosen by the first, or
    // Decode would report 640 bytes.
    ASSERT_EQ(Open(LawFormat(20289, 8000), PcmFormat(8000, 1, 16)), 1);
    std::vector<uint8_t> codes(160, 0x80);
    std::vector<int16_t> out(640);
    ACMSTREAMHEADER h = StreamHeader(codes.data(), 160, out.data(), 1280);
    codec_->Decode(&h);
    EXPECT_EQ(h.cbDstLengthUsed, 320u);
}

TEST_F(OrnG711, EncodeSizesFollowTheDirection) {
    ASSERT_EQ(Open(PcmFormat(8000, 1, 16), LawFormat(6, 8000)), 1);
    uint32_t size = 0;
    // Encoding turns two bytes into one, so the destination query halves and the source query
    // doubles, the reverse of decoding at equal rates.
    EXPECT_EQ(codec_->GetDstSize(320, &size), 1);
    EXPECT_EQ(size, 160u);
    EXPECT_EQ(codec_->GetSrcSize(160, &size), 1);
    EXPECT_EQ(size, 320u);
}

TEST_F(OrnG711, ConvertsNoMoreThanTheDestinationHolds) {
    ASSERT_EQ(Open(PcmFormat(8000, 1, 16), LawFormat(6, 8000)), 1);
    std::vector<uint8_t> out(100, 0xEE);
    ACMSTREAMHEADER h = StreamHeader(speech_.data(), 320, out.data(), 50);
    codec_->Encode(&h);
    // One byte per code makes 50 samples fit, which use 100 of the 320 source bytes. The caller
    // can offer the rest again.
    EXPECT_EQ(h.cbDstLengthUsed, 50u);
    EXPECT_EQ(h.cbSrcLengthUsed, 100u);
    EXPECT_EQ(out[50], 0xEE);

    ASSERT_EQ(Open(LawFormat(20289, 8000), PcmFormat(16000, 1, 16)), 1);
    std::vector<uint8_t> codes(160, 0x23);
    std::vector<uint8_t> pcm(200, 0xEE);
    h = StreamHeader(codes.data(), 160, pcm.data(), 103);  // room for 25 doubled samples
    codec_->Decode(&h);
    EXPECT_EQ(h.cbSrcLengthUsed, 25u);
    EXPECT_EQ(h.cbDstLengthUsed, 100u);
    // Starts at 100 and not at 103: the three bytes that cannot hold a doubled sample belong to
    // the destination but stay unwritten.
    for (size_t i = 100; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0xEE) << i;
}

TEST_F(OrnG711, UnalignedBuffersGiveTheSameResult) {
    ASSERT_EQ(Open(PcmFormat(8000, 1, 16), LawFormat(7, 8000)), 1);
    const uint32_t n = 3000;
    std::vector<uint8_t> aligned(n), unaligned(n + 1);
    std::vector<uint8_t> shiftedSource(2 * n + 1);
    // One byte past the start of the vector's storage is an odd address, so the 16-bit samples
    // there are misaligned.
    std::memcpy(shiftedSource.data() + 1, speech_.data(), 2 * n);
    ACMSTREAMHEADER a = StreamHeader(speech_.data(), 2 * n, aligned.data(), n);
    ACMSTREAMHEADER u = StreamHeader(shiftedSource.data() + 1, 2 * n, unaligned.data() + 1, n);
    codec_->Encode(&a);
    // No new Open is needed between the two calls, because G.711 codes each sample by itself and
    // carries nothing over.
    codec_->Encode(&u);
    EXPECT_EQ(u.cbDstLengthUsed, n);
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), unaligned.begin() + 1));

    ASSERT_EQ(Open(LawFormat(20289, 8000), PcmFormat(16000, 1, 16)), 1);
    std::vector<uint8_t> pcm(4 * n), shiftedPcm(4 * n + 1);
    // The mu-law codes just encoded serve as the source. Each becomes two 16-bit samples, hence 4
    // * n bytes.
    a = StreamHeader(aligned.data(), n, pcm.data(), 4 * n);
    u = StreamHeader(aligned.data(), n, shiftedPcm.data() + 1, 4 * n);
    codec_->Decode(&a);
    codec_->Decode(&u);
    EXPECT_EQ(u.cbDstLengthUsed, 4 * n);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), shiftedPcm.begin() + 1));
}

TEST_F(OrnG711, NothingHappensBeforeOpen) {
    std::vector<uint8_t> out(64, 0xEE);
    ACMSTREAMHEADER h = StreamHeader(speech_.data(), 64, out.data(), 64);
    // Encode returns 0 here as it does on success, so the used lengths are what show that nothing
    // was converted.
    EXPECT_EQ(codec_->Encode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 0u);
    EXPECT_EQ(h.cbSrcLengthUsed, 0u);
    EXPECT_EQ(out[0], 0xEE);
    uint32_t size = 99;
    EXPECT_EQ(codec_->GetDstSize(100, &size), 0);
    EXPECT_EQ(size, 0u);
    // Close succeeds even though nothing was opened.
    EXPECT_EQ(codec_->Close(), 1);
    EXPECT_EQ(codec_->GetSrcSize(100, nullptr), 0);
}

}  // namespace
