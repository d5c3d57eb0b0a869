// AAC decoding stream: size rules, the window's tag skipping and the
// conversion of the decoded pairs to the target PCM.
#include <gtest/gtest.h>

#include <cstring>

#include "aac_test_support.h"
#include "codec/aac/decoder.h"

namespace zv::test {
namespace {

using codec::decoder;

struct Decoded {
    int32_t result = -1;
    uint32_t srcUsed = 0;
    std::vector<uint8_t> out;
};

Decoded Convert(decoder& stream, const std::vector<uint8_t>& aac) {
    Decoded d;
    d.out.resize(1 << 21);
    ACMSTREAMHEADER h = StreamHeader(aac.data(), static_cast<uint32_t>(aac.size()), d.out.data(),
                                     static_cast<uint32_t>(d.out.size()));
    d.result = stream.convert(&h);
    d.srcUsed = h.cbSrcLengthUsed;
    d.out.resize(h.cbDstLengthUsed);
    return d;
}

TEST(AacDecoder, SizeRules) {
    const WAVEFORMATEX aac = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
    decoder stream(&aac, &pcm);
    ASSERT_TRUE(stream.hasHandle());
    uint32_t src = 0, dst = 100;
    EXPECT_EQ(stream.size(&src, &dst, 1), 0);
    EXPECT_EQ(dst, 4096u);
    EXPECT_EQ(src, 2560u);  // 4096 x 2 x 5 / 16 (a = 2, p = 16 bytes per ms)
    src = 100;
    EXPECT_EQ(stream.size(&src, &dst, 0), 0);
    EXPECT_EQ(src, 768u);
    EXPECT_EQ(dst, 30720u);  // 768 x 16 x 5 / 2
    WAVEFORMATEX notPcm = pcm;
    notPcm.wFormatTag = 7;
    decoder wrongTags(&aac, &notPcm);
    EXPECT_EQ(wrongTags.size(&src, &dst, 0), 8);
}

// A start the library refuses fails the call and leaves the stream
// uninitialised; the next call starts it on its own bytes (under ASan this
// also shows that the refused start leaks nothing).
TEST(AacDecoder, RefusedStartIsTriedAgain) {
    const std::vector<uint8_t> stream = ReadFixture("aac/speech_8k_mono_16k.aac");
    const WAVEFORMATEX aac = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
    decoder d(&aac, &pcm);
    const Decoded refused = Convert(d, {0xFF, 0xFF, 0x80});
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.srcUsed, 0u);
    EXPECT_TRUE(refused.out.empty());
    const Decoded started = Convert(d, stream);
    EXPECT_EQ(started.result, 0);
    EXPECT_EQ(started.srcUsed, stream.size());
    EXPECT_EQ(started.out.size(), 12u * 2048);
}

// A trailing tag at the front of the window after a refill drops the
// window; decoding goes on with the source bytes behind it, and the dropped
// bytes are not counted as used.
TEST(AacDecoder, SkipsWindowsThatStartWithATag) {
    const std::vector<uint8_t> stream = ReadFixture("aac/speech_8k_mono_16k.aac");
    ASSERT_FALSE(stream.empty());
    for (const char* tag : {"TAG", "LYRICSBEGIN", "APETAGEX"}) {
        std::vector<uint8_t> input = stream;
        std::vector<uint8_t> filler(decoder::kCapacity, 0x55);
        std::memcpy(filler.data(), tag, std::strlen(tag));
        input.insert(input.end(), filler.begin(), filler.end());
        input.insert(input.end(), stream.begin(), stream.end());
        const WAVEFORMATEX aac = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
        decoder d(&aac, &pcm);
        const Decoded out = Convert(d, input);
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.srcUsed, 2 * stream.size()) << tag;
        EXPECT_EQ(out.out.size(), (12u + 13u) * 2048) << tag;  // the decoder's state runs on: no first-frame gap
    }
}

// Frames of another rate or channel count spliced into the stream are no
// frames of it: they are skipped and counted as used, and the stream's own
// frames decode as if the splice were not there.
TEST(AacDecoder, FramesOfAnotherStreamAreSkipped) {
    const std::vector<uint8_t> stream = ReadFixture("aac/speech_8k_mono_16k.aac");
    const WAVEFORMATEX aac = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
    decoder alone(&aac, &pcm);
    const Decoded expected = Convert(alone, stream);
    ASSERT_EQ(expected.srcUsed, stream.size());
    for (const char* other : {"aac/speech_16k_mono.aac", "aac/speech_sine_44k_stereo_128k.aac"}) {
        const std::vector<uint8_t> input = Spliced(stream, 5, ReadFixture(other));
        ASSERT_GT(input.size(), stream.size()) << other;
        decoder d(&aac, &pcm);
        const Decoded out = Convert(d, input);
        EXPECT_EQ(out.result, 0) << other;
        EXPECT_EQ(out.srcUsed, input.size()) << other;
        EXPECT_EQ(out.out.size(), expected.out.size()) << other;
        EXPECT_TRUE(out.out == expected.out) << other;
    }
}

// SBR with parametric stereo turning up in the fifth frame of an LC stream
// makes libfaad2 write twice the samples of its first frames: they stay in
// the decoder's room (the fixture overran libfaad2's own buffer). Three LC
// frames give 1024 samples each; the SBR frames give 2048 at 16000 Hz, of
// which every second one is kept for the 8000 Hz target.
TEST(AacDecoder, SbrTurningUpMidStreamStaysInTheBuffer) {
    const std::vector<uint8_t> stream = ReadFixture("aac/sbr_ps_splice.aac");
    ASSERT_FALSE(stream.empty());
    const WAVEFORMATEX aac = AacFormat(8000, 1, 2000), pcm = PcmFormat(8000, 1, 16);
    decoder d(&aac, &pcm);
    const Decoded out = Convert(d, stream);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.srcUsed, stream.size());
    EXPECT_EQ(out.out.size(), (3u + 2u) * 2048);
}

// Expected target PCM from the decoded (first, second) pairs.
std::vector<uint8_t> Expected(const std::vector<int16_t>& pairs, uint32_t from, uint32_t to, uint32_t channels,
                              uint32_t bits) {
    std::vector<uint8_t> out;
    auto put = [&](int16_t s) {
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>((s + 32768) >> 8));
        } else {
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
    };
    const size_t frames = pairs.size() / 2;
    for (size_t f = 0; f < frames; ++f) {
        const int16_t first = pairs[2 * f], second = pairs[2 * f + 1];
        if (from == to) {
            put(first);
            if (channels == 2) put(bits == 8 ? first : second);
        } else if (from == 16000 && to == 8000 && f % 2 == 1) {
            put(first);
            if (channels == 2) put(second);
        } else if (from == 8000 && to == 16000) {
            for (int twice = 0; twice < 2; ++twice) {
                put(first);
                if (channels == 2) put(second);
            }
        }
    }
    return out;
}

struct Target {
    const char* fixture;
    uint32_t streamRate;
    uint16_t streamChannels;
    uint32_t rate;
    uint16_t channels, bits;
    bool writes;
};

void PrintTo(const Target& s, std::ostream* os) {
    *os << s.fixture << " -> " << s.rate << " Hz, " << s.channels << " ch, " << s.bits << " bits";
}

class AacDecoderTargets : public ::testing::TestWithParam<Target> {};

TEST_P(AacDecoderTargets, ConvertsDecodedPairs) {
    const Target& t = GetParam();
    const std::vector<uint8_t> aac = ReadFixture(std::string("aac/") + t.fixture + ".aac");
    ASSERT_FALSE(aac.empty());
    const std::vector<int16_t> pairs = FaadDecode(aac, t.streamRate, 2);
    const WAVEFORMATEX record = AacFormat(t.streamRate, t.streamChannels, 2000), pcm = PcmFormat(t.rate, t.channels, t.bits);
    decoder stream(&record, &pcm);
    const Decoded out = Convert(stream, aac);
    EXPECT_EQ(out.srcUsed, aac.size());  // every frame is consumed and counted, written or not
    const std::vector<uint8_t> expected = t.writes ? Expected(pairs, t.streamRate, t.rate, t.channels, t.bits)
                                                   : std::vector<uint8_t>{};
    EXPECT_EQ(out.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AacDecoderTargets,
    ::testing::Values(Target{"speech_8k_mono_16k", 8000, 1, 8000, 1, 8, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 8000, 1, 16, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 8000, 2, 8, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 8000, 2, 16, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 16000, 1, 16, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 16000, 2, 16, true},
                      Target{"speech_8k_mono_16k", 8000, 1, 16000, 1, 8, false},
                      Target{"speech_16k_mono", 16000, 1, 8000, 1, 8, true},
                      Target{"speech_16k_mono", 16000, 1, 8000, 1, 16, true},
                      Target{"speech_16k_mono", 16000, 1, 8000, 2, 8, true},
                      Target{"speech_16k_mono", 16000, 1, 8000, 2, 16, false},
                      Target{"speech_sine_44k_stereo_128k", 44100, 2, 44100, 2, 8, true},
                      Target{"speech_sine_44k_stereo_128k", 44100, 2, 44100, 2, 16, true},
                      Target{"speech_sine_44k_stereo_128k", 44100, 2, 22050, 1, 16, false}));

}  // namespace
}  // namespace zv::test
