// The conversion service's decoders of recorded WAV formats to 16-bit PCM,
// bit-exact against FFmpeg's decoding of files made by FFmpeg and SoX.
#include <gtest/gtest.h>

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
                                           "msadpcm_sox_stereo"));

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
        {"unknown tag", 0x55, 1, 0, 1, PcmFormat(8000, 1, 16)},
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

}  // namespace
