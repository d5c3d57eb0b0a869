// IMA ADPCM through the conversion service: decoding FFmpeg's and SoX's
// files exactly as SoX does, our encoder's blocks as SoX decodes them, and
// the block handling of the stream.
#include <gtest/gtest.h>

#include <cstdlib>

#include "acm_test_stream.h"
#include "core/ima_adpcm_block_coder.h"
#include "wav_fixture.h"

namespace {

using namespace zv::test;
using namespace zv::platform;

constexpr uint32_t kStartEnd = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

FormatWithExtra ImaFormat(uint32_t rate, uint16_t channels, uint16_t blockAlign) {
    WAVEFORMATEX f{};
    f.wFormatTag = 0x11;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = 4;
    const int32_t spb = zv::core::ImaAdpcmBlockCoder::SamplesPerBlock(blockAlign, channels);
    f.nAvgBytesPerSec = static_cast<uint32_t>(uint64_t{rate} * blockAlign / spb);
    return FormatWithExtra(f, {static_cast<uint8_t>(spb & 0xFF), static_cast<uint8_t>(spb >> 8)});
}

class SoxDecodes : public ::testing::TestWithParam<const char*> {};

// IMA ADPCM made by FFmpeg and by SoX decodes to exactly SoX's samples.
TEST_P(SoxDecodes, ServiceDecodesSameSamples) {
    const std::string name = GetParam();
    WavFixture wav = ReadWavFixture("acm/" + name + ".wav");
    ASSERT_FALSE(wav.data.empty());
    WAVEFORMATEX pcm = PcmFormat(wav.record()->nSamplesPerSec, wav.record()->nChannels, 16);
    const auto decoded = ConvertWhole(wav.record(), &pcm, wav.data);
    EXPECT_EQ(Samples16(decoded), Samples16(ReadFixture("acm/" + name + ".sox.raw")));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoxDecodes,
                         ::testing::Values("ima_ffmpeg_mono", "ima_ffmpeg_stereo", "ima_sox_mono", "ima_sox_stereo",
                                           "ima_ours_mono", "ima_ours_stereo", "ima_ours_mono_short"));

struct EncoderCase {
    const char* fixture;  // our encoder's output, decoded by SoX beside it
    const char* source;
    uint16_t channels;
    uint16_t blockAlign;
};

void PrintTo(const EncoderCase& s, std::ostream* os) { *os << s.fixture; }

class OurEncoder : public ::testing::TestWithParam<EncoderCase> {};

// The encoder still makes the blocks that SoX decoded for the fixture (the
// decoding itself is checked above), and they are a faithful coding of the
// speech. ZV_WRITE_ACM_FIXTURES=1 writes the files afresh.
TEST_P(OurEncoder, MakesTheFixtureBlocks) {
    const EncoderCase c = GetParam();
    const std::vector<uint8_t> speech = ReadFixture(std::string("acm/") + c.source);
    ASSERT_FALSE(speech.empty());
    WAVEFORMATEX pcm = PcmFormat(8000, c.channels, 16);
    FormatWithExtra ima = ImaFormat(8000, c.channels, c.blockAlign);
    const auto encoded = ConvertWhole(&pcm, ima.get(), speech);
    const std::string name = std::string("acm/") + c.fixture + ".wav";
    if (std::getenv("ZV_WRITE_ACM_FIXTURES") != nullptr) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(ima.get());
        WriteWav(FixturePath(name), std::vector<uint8_t>(bytes, bytes + sizeof(WAVEFORMATEX) + 2), encoded);
    }
    EXPECT_EQ(encoded, ReadWavFixture(name).data);

    const auto decoded = Samples16(ConvertWhole(ima.get(), &pcm, encoded));
    const auto original = Samples16(speech);
    ASSERT_GE(decoded.size(), original.size());
    const std::vector<double> a(original.begin(), original.end());
    const std::vector<double> b(decoded.begin(), decoded.begin() + original.size());
    EXPECT_GE(SnrDb(a, b, 0, a.size()), 18.0);  // FFmpeg and SoX reach 18.9-20.7 dB here
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OurEncoder,
                         ::testing::Values(EncoderCase{"ima_ours_mono", "speech_mono.raw", 1, 256},
                                           EncoderCase{"ima_ours_stereo", "speech_stereo.raw", 2, 512},
                                           EncoderCase{"ima_ours_mono_short", "speech_mono.raw", 1, 36}));

// Decoding and encoding in pieces without the start flag give the bytes of
// one conversion of the whole.
TEST(ImaAdpcmStream, PiecesMatchOneConversion) {
    WavFixture wav = ReadWavFixture("acm/ima_sox_stereo.wav");
    WAVEFORMATEX pcm = PcmFormat(8000, 2, 16);
    const std::vector<uint8_t> speech = ReadFixture("acm/speech_stereo.raw");
    FormatWithExtra ima = ImaFormat(8000, 2, 512);
    struct Case {
        const WAVEFORMATEX* src;
        const WAVEFORMATEX* dst;
        const std::vector<uint8_t>* in;
    };
    for (const Case& c : {Case{wav.record(), &pcm, &wav.data}, Case{&pcm, ima.get(), &speech}}) {
        const auto whole = ConvertWhole(c.src, c.dst, *c.in);
        for (const size_t piece : {size_t{160}, size_t{1000}, size_t{65536}}) {
            Stream s(*c.src, *c.dst);
            std::vector<uint8_t> joined;
            for (size_t at = 0; at < c.in->size(); at += piece) {
                const size_t n = std::min(piece, c.in->size() - at);
                uint32_t flags = at == 0 ? ACM_STREAMCONVERTF_START : 0;
                if (at + n == c.in->size()) flags |= ACM_STREAMCONVERTF_END;
                uint32_t used = 0;
                const auto out = s.Convert(std::vector<uint8_t>(c.in->begin() + at, c.in->begin() + at + n),
                                           static_cast<uint32_t>(whole.size()), flags, &used);
                EXPECT_EQ(used, n);
                joined.insert(joined.end(), out.begin(), out.end());
            }
            EXPECT_EQ(joined, whole) << "piece " << piece << " from tag " << c.src->wFormatTag;
        }
    }
}

TEST(ImaAdpcmStream, BlockAlignAndSizes) {
    WavFixture wav = ReadWavFixture("acm/ima_sox_mono.wav");  // 256-byte blocks of 505 samples
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    Stream s(*wav.record(), pcm);
    ASSERT_EQ(s.result(), 0u);
    EXPECT_EQ(s.Size(256, ACM_STREAMSIZEF_SOURCE), 1010u);
    EXPECT_EQ(s.Size(600, ACM_STREAMSIZEF_SOURCE), 3030u);
    EXPECT_EQ(s.Size(2020, ACM_STREAMSIZEF_DESTINATION), 512u);
    const std::vector<uint8_t> in(wav.data.begin(), wav.data.begin() + 600);
    uint32_t used = 0;
    EXPECT_EQ(s.Convert(in, 4000, ACM_STREAMCONVERTF_BLOCKALIGN, &used).size(), 2020u);
    EXPECT_EQ(used, 512u);
    // Too little room for a block: nothing is taken.
    EXPECT_EQ(s.Convert(in, 1009, ACM_STREAMCONVERTF_BLOCKALIGN, &used).size(), 0u);
    EXPECT_EQ(used, 0u);
    // The end flag decodes a cut block as far as its whole groups go: 88
    // bytes hold the header and 21 groups.
    EXPECT_EQ(s.Convert(std::vector<uint8_t>(in.begin(), in.begin() + 88), 4000, kStartEnd, &used).size(),
              2u * (1 + 8 * 21));
}

TEST(ImaAdpcmStream, RefusesUnusableRecords) {
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    FormatWithExtra good = ImaFormat(8000, 1, 256);
    struct Case {
        const char* what;
        void (*spoil)(WAVEFORMATEX*, WAVEFORMATEX*);
    };
    const Case cases[] = {
        {"3 bits", [](WAVEFORMATEX* ima, WAVEFORMATEX*) { ima->wBitsPerSample = 3; }},
        {"block shorter than its header", [](WAVEFORMATEX* ima, WAVEFORMATEX*) { ima->nBlockAlign = 3; }},
        {"more samples than the block holds",
         [](WAVEFORMATEX* ima, WAVEFORMATEX*) { reinterpret_cast<uint8_t*>(ima)[18] = 0xFA; }},
        {"PCM of another rate", [](WAVEFORMATEX*, WAVEFORMATEX* p) { *p = PcmFormat(16000, 1, 16); }},
        {"8-bit PCM", [](WAVEFORMATEX*, WAVEFORMATEX* p) { *p = PcmFormat(8000, 1, 8); }},
        {"PCM of other channels", [](WAVEFORMATEX*, WAVEFORMATEX* p) { *p = PcmFormat(8000, 2, 16); }},
    };
    for (const Case& c : cases) {
        FormatWithExtra ima = good;
        WAVEFORMATEX p = pcm;
        c.spoil(ima.get(), &p);
        EXPECT_EQ(Stream(*ima.get(), p).result(), ACMERR_NOTPOSSIBLE) << c.what;
        EXPECT_EQ(Stream(p, *ima.get()).result(), ACMERR_NOTPOSSIBLE) << c.what;
    }
}

// CIMAADPCM, the codec over these streams.
class ImaCodec : public ::testing::Test {
protected:
    void SetUp() override { codec_ = OrnAudioCreate(AUDIO_CODEC_IMA_ADPCM, ORN_AUDIO_VERSION); }
    void TearDown() override { EXPECT_EQ(OrnAudioRelease(codec_, AUDIO_CODEC_IMA_ADPCM, ORN_AUDIO_VERSION), 1); }

    // GetDstSize over the service's own answer for the same pair.
    uint32_t DstSizeRatio(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, uint32_t bytes) {
        uint32_t codec = 0;
        EXPECT_EQ(codec_->GetDstSize(bytes, &codec), 1);
        return codec / Stream(*src, *dst).Size(bytes, ACM_STREAMSIZEF_SOURCE);
    }

    IOrnAudio* codec_ = nullptr;
};

TEST_F(ImaCodec, OpenRefusalsAndClosedAnswers) {
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    FormatWithExtra ima = ImaFormat(8000, 1, 256);
    EXPECT_EQ(codec_->Open(nullptr, ima.get()), 0);
    EXPECT_EQ(codec_->Open(&pcm, nullptr), 0);
    WAVEFORMATEX pcm2 = pcm;
    EXPECT_EQ(codec_->Open(&pcm, &pcm2), 0);
    FormatWithExtra ima2 = ima;
    EXPECT_EQ(codec_->Open(ima.get(), ima2.get()), 0);
    EXPECT_EQ(codec_->Close(), 1);
    uint8_t in[4] = {}, out[4] = {};
    ACMSTREAMHEADER h = StreamHeader(in, 4, out, 4);
    h.cbSrcLengthUsed = 3;
    h.cbDstLengthUsed = 3;
    EXPECT_EQ(codec_->Encode(&h), 1);
    EXPECT_EQ(h.cbSrcLengthUsed + h.cbDstLengthUsed, 6u);
    EXPECT_EQ(codec_->Decode(&h), 1);
    EXPECT_EQ(h.cbSrcLengthUsed + h.cbDstLengthUsed, 0u);
    uint32_t size = 0;
    EXPECT_EQ(codec_->GetDstSize(4, &size), 0);
    EXPECT_EQ(codec_->GetSrcSize(4, &size), 0);
}

// Only IMA ADPCM 8000 Hz -> PCM 16000 Hz doubles; a later Open clears it,
// also after a failed one.
TEST_F(ImaCodec, DoublingOnlyFor8000To16000Decoding) {
    WAVEFORMATEX pcm8 = PcmFormat(8000, 1, 16), pcm16 = PcmFormat(16000, 1, 16);
    FormatWithExtra ima8 = ImaFormat(8000, 1, 256), ima16 = ImaFormat(16000, 1, 256);
    ASSERT_EQ(codec_->Open(&pcm16, ima16.get()), 1);
    EXPECT_EQ(DstSizeRatio(&pcm16, ima16.get(), 4040), 1u);
    ASSERT_EQ(codec_->Open(ima8.get(), &pcm8), 1);
    EXPECT_EQ(DstSizeRatio(ima8.get(), &pcm8, 512), 1u);
    ASSERT_EQ(codec_->Open(ima8.get(), &pcm16), 1);
    EXPECT_EQ(DstSizeRatio(ima8.get(), &pcm8, 512), 2u);
    // GetSrcSize asks the service about half the size: 2020 bytes, two blocks.
    uint32_t size = 0;
    EXPECT_EQ(codec_->GetSrcSize(4040, &size), 1);
    EXPECT_EQ(size, 512u);
    FormatWithExtra bad = ima8;
    bad.get()->wBitsPerSample = 3;
    EXPECT_EQ(codec_->Open(bad.get(), &pcm16), 0);
    ASSERT_EQ(codec_->Open(ima8.get(), &pcm8), 1);
    EXPECT_EQ(DstSizeRatio(ima8.get(), &pcm8, 512), 1u);
}

// Header-only blocks decode to their header samples 100, -7, 30000, which
// doubling turns into 100, 100, -7, -7, 30000, 30000.
TEST_F(ImaCodec, DoublingWritesEverySampleTwice) {
    FormatWithExtra ima = ImaFormat(8000, 1, 4);
    WAVEFORMATEX pcm16 = PcmFormat(16000, 1, 16);
    ASSERT_EQ(codec_->Open(ima.get(), &pcm16), 1);
    const uint8_t blocks[] = {100, 0, 0, 0, 0xF9, 0xFF, 0, 0, 0x30, 0x75, 0, 0};
    std::vector<uint8_t> out(16, 0xEE);
    ACMSTREAMHEADER h = StreamHeader(blocks, sizeof blocks, out.data(), 12);
    ASSERT_EQ(codec_->Decode(&h), 0);
    EXPECT_EQ(h.cbSrcLengthUsed, 12u);
    EXPECT_EQ(h.cbDstLengthUsed, 12u);
    EXPECT_EQ(Samples16(out.data(), 12), std::vector<int16_t>({100, 100, -7, -7, 30000, 30000}));
    EXPECT_EQ(out[12], 0xEE);  // nothing past the caller's length
}

// Whole files through the codec: FFmpeg's blocks doubled to 16000 Hz are
// SoX's samples twice each; our encoder's blocks come out of Encode.
TEST_F(ImaCodec, CodesFilesInBothDirections) {
    WavFixture wav = ReadWavFixture("acm/ima_ffmpeg_mono.wav");
    WAVEFORMATEX pcm16 = PcmFormat(16000, 1, 16);
    ASSERT_EQ(codec_->Open(wav.record(), &pcm16), 1);
    uint32_t size = 0;
    ASSERT_EQ(codec_->GetDstSize(static_cast<uint32_t>(wav.data.size()), &size), 1);
    std::vector<uint8_t> out(size);
    ACMSTREAMHEADER h = StreamHeader(wav.data.data(), static_cast<uint32_t>(wav.data.size()), out.data(), size);
    ASSERT_EQ(codec_->Decode(&h), 0);
    const auto sox = Samples16(ReadFixture("acm/ima_ffmpeg_mono.sox.raw"));
    std::vector<int16_t> twice;
    for (int16_t v : sox) twice.insert(twice.end(), {v, v});
    EXPECT_EQ(Samples16(out.data(), h.cbDstLengthUsed), twice);

    const std::vector<uint8_t> speech = ReadFixture("acm/speech_stereo.raw");
    WAVEFORMATEX pcm = PcmFormat(8000, 2, 16);
    FormatWithExtra ima = ImaFormat(8000, 2, 512);
    ASSERT_EQ(codec_->Open(&pcm, ima.get()), 1);
    std::vector<uint8_t> encoded(8192);
    h = StreamHeader(speech.data(), static_cast<uint32_t>(speech.size()), encoded.data(), 8192);
    ASSERT_EQ(codec_->Encode(&h), 0);
    // Whole blocks only: 15 blocks of 505 frames; the rest stays with the caller.
    EXPECT_EQ(h.cbSrcLengthUsed, 15u * 505 * 4);
    encoded.resize(h.cbDstLengthUsed);
    const auto fixture = ReadWavFixture("acm/ima_ours_stereo.wav").data;
    EXPECT_EQ(encoded, std::vector<uint8_t>(fixture.begin(), fixture.begin() + 15 * 512));
}

}  // namespace
