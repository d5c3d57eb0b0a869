// The G.726 codec object: bit rate and direction from the records, used
// lengths in whole blocks, size queries, sample doubling, refused records and
// the destination limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/g72x_state.h"
#include "test_support.h"

namespace {

using zv::test::FormatWithExtra;
using zv::test::PcmFormat;
using zv::test::StreamHeader;

// The defaults agree with each other: 8000 samples of 4 bits are 4000 bytes per second, and a
// block of 160 samples is 80 bytes. A test that changes the bit rate must change avgBytes, bits
// and blockAlign together.
struct G726Record {
    uint16_t tag = 100;
    uint32_t rate = 8000;
    uint32_t avgBytes = 4000;
    uint16_t blockAlign = 80;
    uint16_t bits = 4;
    uint16_t samplesPerBlock = 160;
    // When false, the record ends without the bytes that carry samplesPerBlock.
    bool withExtra = true;
};

FormatWithExtra Make(const G726Record& r) {
    WAVEFORMATEX f{};
    f.wFormatTag = r.tag;
    f.nChannels = 1;
    f.nSamplesPerSec = r.rate;
    f.nAvgBytesPerSec = r.avgBytes;
    f.nBlockAlign = r.blockAlign;
    f.wBitsPerSample = r.bits;
    std::vector<uint8_t> extra;
    // The block length follows the record as two bytes, low byte first: 160 becomes A0 00.
    if (r.withExtra) extra = {static_cast<uint8_t>(r.samplesPerBlock), static_cast<uint8_t>(r.samplesPerBlock >> 8)};
    return FormatWithExtra(f, extra);
}

// Every test starts with a new, closed codec. G.726 adapts as it runs, so tests that compare two
// runs must open the codec again before each one.
class OrnG726 : public ::testing::Test {
protected:
    void SetUp() override {
        codec_ = OrnAudioCreate(AUDIO_CODEC_G726, ORN_AUDIO_VERSION);
        ASSERT_NE(codec_, nullptr);
        speech_ = zv::test::Samples16(zv::test::ReadFixture("g726/speech.raw"));
        ASSERT_GE(speech_.size(), 8000u);
    }
    void TearDown() override { EXPECT_EQ(OrnAudioRelease(codec_, AUDIO_CODEC_G726, ORN_AUDIO_VERSION), 1); }

    // The order of the records sets the direction: PCM as the source encodes, PCM as the
    // destination decodes. The G.726 record is a local that lives until Open has returned.
    int32_t OpenEncoder(const G726Record& r, uint32_t pcmRate = 8000) {
        WAVEFORMATEX pcm = PcmFormat(pcmRate, 1, 16);
        FormatWithExtra g726 = Make(r);
        return codec_->Open(&pcm, g726.get());
    }
    int32_t OpenDecoder(const G726Record& r, uint32_t pcmRate = 8000) {
        WAVEFORMATEX pcm = PcmFormat(pcmRate, 1, 16);
        FormatWithExtra g726 = Make(r);
        return codec_->Open(g726.get(), &pcm);
    }

    IOrnAudio* codec_ = nullptr;
    std::vector<int16_t> speech_;
};

TEST_F(OrnG726, BitRateSelectsTheCodeBits) {
    struct Case {
        uint32_t avgBytes;
        int codeBits;
    };
    // Code bits are the bytes per second times 8, divided by the sample rate: 3000 * 8 / 8000 = 3.
    const Case cases[] = {{2000, 2}, {3000, 3}, {4000, 4}, {5000, 5}, {4400, 0}};
    for (const Case& c : cases) {
        G726Record r;
        r.avgBytes = c.avgBytes;
        r.bits = static_cast<uint16_t>(c.codeBits);
        // A block is 160 samples, so its bytes are 160 * bits / 8, or 20 per code bit.
        r.blockAlign = static_cast<uint16_t>(c.codeBits * 20);
        if (c.codeBits == 0) {
            r.bits = 4;
            EXPECT_EQ(OpenEncoder(r), 0) << c.avgBytes;
            continue;
        }
        ASSERT_EQ(OpenEncoder(r), 1) << c.avgBytes;
        // The codec's output is the engine's at these code bits.
        zv::core::g72x_state engine;
        // The reference engine is new for each case, and the codec is reopened without Close. The
        // bytes can only match if Open also starts from the initial adaptive state.
        engine.Init(c.codeBits);
        std::vector<uint8_t> expected(400), out(400);
        // 640 samples make 80 bytes per code bit, so the 400-byte buffers are exactly full at 5
        // bits. They are also four whole blocks, which is why all 1280 source bytes count as used.
        const int32_t bytes = engine.EncodeBuffer(speech_.data(), 640, expected.data());
        ACMSTREAMHEADER h = StreamHeader(speech_.data(), 1280, out.data(), 400);
        EXPECT_EQ(codec_->Encode(&h), 0);
        EXPECT_EQ(h.cbDstLengthUsed, static_cast<uint32_t>(bytes)) << c.avgBytes;
        EXPECT_EQ(h.cbSrcLengthUsed, 1280u);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + bytes, expected.begin())) << c.avgBytes;
    }
}

TEST_F(OrnG726, OpenNeedsOnePcmAndOneG726Record) {
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    // Two PCM records are refused here, and so are two G.726 records: exactly one of each is
    // needed.
    EXPECT_EQ(codec_->Open(&pcm, &pcm), 0);
    FormatWithExtra g726 = Make(G726Record{});
    EXPECT_EQ(codec_->Open(g726.get(), g726.get()), 0);
    EXPECT_EQ(codec_->Open(nullptr, &pcm), 0);
    G726Record privateTag;
    // Tag 20289 is accepted in place of 100 when the rest of the record is the same.
    privateTag.tag = 20289;
    EXPECT_EQ(OpenDecoder(privateTag), 1);
}

TEST_F(OrnG726, RefusesRecordsThatTheSizesWouldDivideBy) {
    G726Record zeroAlign, zeroBits, zeroBlock, noExtra;
    zeroAlign.blockAlign = 0;
    zeroBits.bits = 0;
    zeroBlock.samplesPerBlock = 0;
    noExtra.withExtra = false;
    // Each record differs in one field from the default, which opens, so that field alone causes
    // the refusal. It is refused in both directions.
    for (const G726Record& r : {zeroAlign, zeroBits, zeroBlock, noExtra}) {
        EXPECT_EQ(OpenEncoder(r), 0);
        EXPECT_EQ(OpenDecoder(r), 0);
        // A refused codec converts nothing and answers no sizes.
        std::vector<uint8_t> out(400, 0xEE);
        ACMSTREAMHEADER h = StreamHeader(speech_.data(), 640, out.data(), 400);
        // Both calls return 0 although nothing is open; the zero used lengths and the untouched
        // output show that no work was done.
        EXPECT_EQ(codec_->Encode(&h), 0);
        EXPECT_EQ(codec_->Decode(&h), 0);
        EXPECT_EQ(h.cbDstLengthUsed, 0u);
        EXPECT_EQ(h.cbSrcLengthUsed, 0u);
        EXPECT_EQ(out[0], 0xEE);
        uint32_t size = 7;
        EXPECT_EQ(codec_->GetDstSize(640, &size), 0);
        EXPECT_EQ(codec_->GetSrcSize(640, &size), 0);
    }
}

TEST_F(OrnG726, EncodeCountsWholeBlocksOfSource) {
    ASSERT_EQ(OpenEncoder(G726Record{}), 1);
    std::vector<uint8_t> out(100, 0xEE);
    // 322 bytes are one block of 160 samples and one sample more. The extra sample adds nothing to
    // the output and is not counted as used.
    ACMSTREAMHEADER h = StreamHeader(speech_.data(), 322, out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_EQ(codec_->Encode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 80u);
    EXPECT_EQ(h.cbSrcLengthUsed, 320u);
    EXPECT_EQ(out[80], 0xEE);
    uint32_t size = 0;
    // The query rounds down to whole blocks just as Encode does, so 322 gives the same 80 as 320
    // would.
    EXPECT_EQ(codec_->GetDstSize(322, &size), 1);
    EXPECT_EQ(size, 80u);
    EXPECT_EQ(codec_->GetSrcSize(80, &size), 1);
    EXPECT_EQ(size, 320u);
}

TEST_F(OrnG726, DecodingDoublesFromEightToSixteenKilohertz) {
    G726Record r;
    r.tag = 20289;
    // Doubling is chosen at Open from the two rates: 8000 in the G.726 record and 16000 in the PCM
    // record.
    ASSERT_EQ(OpenDecoder(r, 16000), 1);
    std::vector<uint8_t> codes(80);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(i * 29 + 3);
    std::vector<int16_t> out(330, 0x5A5A);
    ACMSTREAMHEADER h = StreamHeader(codes.data(), 80, out.data(), 660);
    EXPECT_EQ(codec_->Decode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 640u);
    EXPECT_EQ(h.cbSrcLengthUsed, 80u);
    zv::core::g72x_state engine;
    engine.Init(4);
    std::vector<int16_t> single(160);
    // The engine knows nothing of doubling: 80 bytes hold 160 codes of 4 bits and give 160
    // samples, each of which the codec must write twice.
    engine.DecodeBuffer(codes.data(), 80, single.data());
    for (size_t i = 0; i < 160; ++i) {
        ASSERT_EQ(out[2 * i], single[i]) << i;
        ASSERT_EQ(out[2 * i + 1], single[i]) << i;
    }
    EXPECT_EQ(out[320], 0x5A5A);
    uint32_t size = 0;
    // 160 samples of 2 bytes are 320, and doubling makes 640, the same as Decode reported.
    EXPECT_EQ(codec_->GetDstSize(80, &size), 1);
    EXPECT_EQ(size, 640u);
    // This query does not halve for doubling: 640 bytes are taken as 320 samples, which need 160
    // bytes of 4-bit codes.
    EXPECT_EQ(codec_->GetSrcSize(640, &size), 1);
    EXPECT_EQ(size, 160u);

    // Reopened for 8000 Hz PCM: no doubling.
    ASSERT_EQ(OpenDecoder(r, 8000), 1);
    h = StreamHeader(codes.data(), 80, out.data(), 660);
    codec_->Decode(&h);
    EXPECT_EQ(h.cbDstLengthUsed, 320u);
}

TEST_F(OrnG726, DecodeDecodesAllButCountsWholeBlocks) {
    ASSERT_EQ(OpenDecoder(G726Record{}), 1);
    std::vector<uint8_t> codes(100, 0x37);
    std::vector<int16_t> out(200);
    ACMSTREAMHEADER h = StreamHeader(codes.data(), 100, out.data(), 400);
    codec_->Decode(&h);
    // All 200 codes are decoded, giving 400 bytes, but the source count is rounded down to one
    // 80-byte block. The two used lengths therefore do not describe the same number of samples.
    EXPECT_EQ(h.cbDstLengthUsed, 400u);
    EXPECT_EQ(h.cbSrcLengthUsed, 80u);
}

TEST_F(OrnG726, ConvertsNoMoreThanTheDestinationHolds) {
    G726Record r;
    r.avgBytes = 3000;
    r.bits = 3;
    // At 3 bits a block of 160 samples is 60 bytes. Codes fill whole bytes only in groups of 8,
    // which take 3 bytes.
    r.blockAlign = 60;
    ASSERT_EQ(OpenEncoder(r), 1);
    std::vector<uint8_t> out(64, 0xEE);
    // 320 samples would make 120 bytes; 40 bytes take 13 whole 3-byte groups.
    ACMSTREAMHEADER h = StreamHeader(speech_.data(), 640, out.data(), 40);
    codec_->Encode(&h);
    EXPECT_EQ(h.cbDstLengthUsed, 39u);
    // 13 groups are 104 samples or 208 bytes, less than one 320-byte block. When the destination
    // is the limit, the count goes by groups and not by blocks.
    EXPECT_EQ(h.cbSrcLengthUsed, 13u * 8 * 2);
    for (size_t i = 39; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;

    r.tag = 20289;
    ASSERT_EQ(OpenDecoder(r, 16000), 1);
    std::vector<uint8_t> codes(60, 0x5C);
    std::vector<uint8_t> pcm(400, 0xEE);
    // Room for 50 doubled samples: 6 whole groups of 8 codes.
    h = StreamHeader(codes.data(), 60, pcm.data(), 200);
    codec_->Decode(&h);
    // 50 samples would fit, but only 48 make whole groups; their codes take 6 * 3 = 18 bytes.
    EXPECT_EQ(h.cbSrcLengthUsed, 18u);
    EXPECT_EQ(h.cbDstLengthUsed, 48u * 4);
    // The last 8 bytes of the 200-byte destination could hold two more doubled samples, but they
    // stay unwritten because no whole group fits.
    for (size_t i = 48 * 4; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0xEE) << i;
}

TEST_F(OrnG726, UnalignedBuffersGiveTheSameResult) {
    for (uint16_t bits : {2, 3, 4, 5}) {
        G726Record r;
        r.avgBytes = 1000u * bits;
        r.bits = bits;
        r.blockAlign = static_cast<uint16_t>(bits * 20);
        // 2400 samples are also 15 whole blocks, so rounding cannot hide a difference between the
        // two runs.
        const uint32_t n = 2400;  // more than one bounce buffer
        ASSERT_EQ(OpenEncoder(r), 1);
        std::vector<uint8_t> shifted(2 * n + 1);
        std::memcpy(shifted.data() + 1, speech_.data(), 2 * n);
        std::vector<uint8_t> aligned(n), unaligned(n + 1);
        ACMSTREAMHEADER a = StreamHeader(speech_.data(), 2 * n, aligned.data(), n);
        codec_->Encode(&a);
        // Opening again resets the adaptive state. Without it the second run would continue from
        // the first, and the codes could differ for reasons other than alignment.
        ASSERT_EQ(OpenEncoder(r), 1);
        ACMSTREAMHEADER u = StreamHeader(shifted.data() + 1, 2 * n, unaligned.data() + 1, n);
        codec_->Encode(&u);
        ASSERT_EQ(a.cbDstLengthUsed, n * bits / 8);
        EXPECT_EQ(u.cbDstLengthUsed, a.cbDstLengthUsed);
        EXPECT_TRUE(std::equal(aligned.begin(), aligned.begin() + a.cbDstLengthUsed, unaligned.begin() + 1)) << bits;

        ASSERT_EQ(OpenDecoder(r), 1);
        std::vector<uint8_t> pcm(2 * n), shiftedPcm(2 * n + 1);
        // The codes from the aligned run are decoded twice, first to an even address and then to
        // an odd one, again with a new Open in between. Equal rates mean no doubling, so 2 * n
        // bytes suffice.
        a = StreamHeader(aligned.data(), n * bits / 8, pcm.data(), 2 * n);
        codec_->Decode(&a);
        ASSERT_EQ(OpenDecoder(r), 1);
        u = StreamHeader(aligned.data(), n * bits / 8, shiftedPcm.data() + 1, 2 * n);
        codec_->Decode(&u);
        EXPECT_EQ(u.cbDstLengthUsed, 2 * n);
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), shiftedPcm.begin() + 1)) << bits;
    }
}

TEST_F(OrnG726, NothingHappensBeforeOpenOrAfterClose) {
    std::vector<uint8_t> out(64, 0xEE);
    ACMSTREAMHEADER h = StreamHeader(speech_.data(), 64, out.data(), 64);
    // A stale value, so that the 0 expected below has to come from Encode itself.
    h.cbDstLengthUsed = 77;
    EXPECT_EQ(codec_->Encode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 0u);
    ASSERT_EQ(OpenEncoder(G726Record{}), 1);
    EXPECT_EQ(codec_->Close(), 1);
    // Close drops what Open had set, so the codec behaves as it did before Open, again returning 0
    // and clearing the used length.
    EXPECT_EQ(codec_->Encode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 0u);
    EXPECT_EQ(out[0], 0xEE);
    uint32_t size = 5;
    EXPECT_EQ(codec_->GetDstSize(64, &size), 0);
    // A failed query still writes 0 over the caller's old value.
    EXPECT_EQ(size, 0u);
}

}  // namespace
