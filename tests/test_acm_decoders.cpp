// The conversion service's decoders of recorded WAV formats to 16-bit PCM,
// bit-exact against FFmpeg's decoding of files made by FFmpeg and SoX, and,
// for G.726, against spandsp's decoding of FFmpeg's code streams.
#include <gtest/gtest.h>

#include <cstdlib>

#include "acm_test_stream.h"
#include "wav_fixture.h"

namespace {

using namespace zv::test;
using namespace zv::platform;

class FfmpegDecodes : public ::testing::TestWithParam<const char*> {};

TEST_P(FfmpegDecodes, ServiceDecodesSameSamples) {
    const std::string name = GetParam();
    WavFixture wav = ReadWavFixture("acm/" + name + ".wav");
    ASSERT_FALSE(wav.data.empty());
    WAVEFORMATEX pcm = PcmFormat(wav.record()->nSamplesPerSec, wav.record()->nChannels, 16);
    const auto decoded = Samples16(ConvertWhole(wav.record(), &pcm, wav.data));
    const auto reference = Samples16(ReadFixture("acm/" + name + ".ffmpeg.raw"));
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(decoded, reference);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FfmpegDecodes,
                         ::testing::Values("msadpcm_ffmpeg_mono", "msadpcm_ffmpeg_stereo", "msadpcm_sox_mono",
                                           "msadpcm_sox_stereo", "alaw_ffmpeg_mono", "alaw_sox_stereo",
                                           "mulaw_ffmpeg_stereo", "mulaw_sox_mono"));

// A record that no decoder takes is refused at open.
TEST(AcmDecoders, RefuseRecordsTheyCannotDecode) {
    struct Case {
        const char* what;
        uint16_t tag, channels, bits, blockAlign;
        WAVEFORMATEX pcm;
    };
    const Case cases[] = {
        {"MS ADPCM, 3 channels", 2, 3, 4, 256, PcmFormat(8000, 3, 16)},
        {"MS ADPCM, block no longer than its header", 2, 1, 4, 7, PcmFormat(8000, 1, 16)},
        {"MS ADPCM to 8-bit PCM", 2, 1, 4, 256, PcmFormat(8000, 1, 8)},
        {"MS ADPCM to another rate", 2, 1, 4, 256, PcmFormat(16000, 1, 16)},
        {"A-law, 16 bits", 6, 1, 16, 2, PcmFormat(8000, 1, 16)},
        {"mu-law to 8-bit PCM", 7, 1, 8, 1, PcmFormat(8000, 1, 8)},
        {"G.726, 6 bits", 100, 1, 6, 1, PcmFormat(8000, 1, 16)},
        {"G.726 stereo", 100, 2, 4, 1, PcmFormat(8000, 2, 16)},
        {"private tag, 6 bits", 20289, 1, 6, 1, PcmFormat(8000, 1, 16)},
        {"unknown tag", 0x50, 1, 0, 1, PcmFormat(8000, 1, 16)},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX f{};
        f.wFormatTag = c.tag;
        f.nChannels = c.channels;
        f.nSamplesPerSec = 8000;
        f.wBitsPerSample = c.bits;
        f.nBlockAlign = c.blockAlign;
        EXPECT_EQ(Stream(f, c.pcm).result(), ACMERR_NOTPOSSIBLE) << c.what;
    }
}

WAVEFORMATEX CodedFormat(uint16_t tag, uint16_t bits, uint32_t bytesPerSecond) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.nAvgBytesPerSec = bytesPerSecond;
    f.nBlockAlign = 1;
    f.wBitsPerSample = bits;
    return f;
}

struct G726Case {
    uint16_t tag;
    uint16_t bits;  // in the record; 0: the code size follows from the byte rate
    uint32_t kbps;
};

void PrintTo(const G726Case& s, std::ostream* os) {
    *os << "tag " << s.tag << ", " << s.bits << " bits, " << s.kbps << " kbit/s";
}

class G726Decodes : public ::testing::TestWithParam<G726Case> {};

// FFmpeg's g726le streams at 16..40 kbit/s, under tag 100 and tag 20289,
// decode to the samples of spandsp's ITU-conformant decoder, in one
// conversion and in pieces. (FFmpeg's own G.726 decoder departs from the
// ITU arithmetic, so it is no reference.)
TEST_P(G726Decodes, SameSamplesAsSpandspInOneGoAndInPieces) {
    const G726Case c = GetParam();
    const std::string name = "acm/g726le_" + std::to_string(c.kbps) + "k";
    const std::vector<uint8_t> codes = ReadFixture(name + ".g726");
    ASSERT_FALSE(codes.empty());
    const WAVEFORMATEX g726 = CodedFormat(c.tag, c.bits, c.kbps * 125);
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const auto whole = ConvertWhole(&g726, &pcm, codes);
    const auto ours = Samples16(whole);
    const auto reference = Samples16(ReadFixture(name + ".spandsp.raw"));
    ASSERT_EQ(ours.size(), reference.size());
    // Where the signal leaves the 16-bit range spandsp wraps it and the
    // engine saturates (a few samples of the 40 kbit/s stream); all others agree.
    size_t saturated = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] == reference[i]) continue;
        const bool wrapped = SpandspWrapped(ours[i], reference[i]);
        EXPECT_TRUE(wrapped) << "sample " << i << ": " << ours[i] << " vs " << reference[i];
        saturated += wrapped;
    }
    EXPECT_LE(saturated, ours.size() / 200);
    for (const size_t piece : {size_t{160}, size_t{1000}}) {
        Stream s(g726, pcm);
        std::vector<uint8_t> joined;
        for (size_t at = 0; at < codes.size(); at += piece) {
            const size_t n = std::min(piece, codes.size() - at);
            const uint32_t flags = (at == 0 ? ACM_STREAMCONVERTF_START : 0) |
                                   (at + n == codes.size() ? ACM_STREAMCONVERTF_END : 0);
            const auto out = s.Convert(std::vector<uint8_t>(codes.begin() + at, codes.begin() + at + n),
                                       static_cast<uint32_t>(whole.size()), flags);
            joined.insert(joined.end(), out.begin(), out.end());
        }
        EXPECT_EQ(joined, whole) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, G726Decodes,
                         ::testing::Values(G726Case{100, 2, 16}, G726Case{100, 3, 24}, G726Case{100, 4, 32},
                                           G726Case{100, 5, 40}, G726Case{100, 0, 32}, G726Case{20289, 2, 16},
                                           G726Case{20289, 3, 24}, G726Case{20289, 4, 32},
                                           G726Case{20289, 5, 40}));

// The private tag with 8 bits per sample is mu-law.
TEST(AcmDecoders, PrivateTagWithEightBitsIsMuLaw) {
    WavFixture wav = ReadWavFixture("acm/mulaw_sox_mono.wav");
    const WAVEFORMATEX privateTag = CodedFormat(20289, 8, 8000);
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    EXPECT_EQ(Samples16(ConvertWhole(&privateTag, &pcm, wav.data)),
              Samples16(ReadFixture("acm/mulaw_sox_mono.ffmpeg.raw")));
}

}  // namespace
