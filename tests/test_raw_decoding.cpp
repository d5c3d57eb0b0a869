// Raw-data decoding of recorded formats: state runs on across calls, and a
// destination sized by KtAudioSrcSizeToDstSize takes everything decoded.
#include <gtest/gtest.h>

#include "reader_handle.h"
#include "riff_builder.h"
#include "wav_fixture.h"

namespace zv::test {
namespace {

struct RawCase {
    const char* fixture;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t piece;  // source bytes per call
};

void PrintTo(const RawCase& s, std::ostream* os) {
    *os << s.fixture << " -> " << s.rate << " Hz, " << s.channels << " ch, " << s.bits << " bits";
}

class RawDecoding : public testing::TestWithParam<RawCase> {};

// Decodes the data in calls of `piece` source bytes, then ends the stream
// with a call of no source data.
Bytes DecodeInPieces(WavFixture& wav, const RawCase& c, uint32_t piece, bool sizeBySrc) {
    void* decoder = nullptr;
    EXPECT_EQ(KtAudioDecRawDataOpen(wav.record(), c.channels, c.rate, c.bits, &decoder), 1);
    if (decoder == nullptr) return {};
    Bytes out;
    uint8_t none[1];
    for (size_t at = 0; at <= wav.data.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, wav.data.size() - at));
        const uint32_t room = sizeBySrc ? KtAudioSrcSizeToDstSize(decoder, n) : 1u << 24;
        Bytes dst(room + 1);
        uint32_t used = 0, produced = 0;
        EXPECT_EQ(KtAudioDecRawData(decoder, n > 0 ? wav.data.data() + at : none, n, &used, dst.data(), room,
                                    &produced),
                  1);
        EXPECT_EQ(used, n) << "at " << at;
        // A destination of the estimated size is never filled to the brim:
        // nothing decoded waits behind it.
        EXPECT_LT(produced, room) << "at " << at;
        out.insert(out.end(), dst.begin(), dst.begin() + produced);
        if (n == 0) break;
        at += used > 0 ? used : n;
    }
    // The stream has ended: nothing is left.
    uint32_t used = 0, produced = 0;
    Bytes dst(1 << 16);
    EXPECT_EQ(KtAudioDecRawData(decoder, none, 0, &used, dst.data(), 1 << 16, &produced), 1);
    EXPECT_EQ(produced, 0u);
    KtAudioDecRawDataClose(decoder);
    return out;
}

TEST_P(RawDecoding, EstimatedDestinationsTakeEverythingAndPiecesMatchOneCall) {
    const RawCase& c = GetParam();
    WavFixture wav = ReadWavFixture(c.fixture);
    ASSERT_FALSE(wav.data.empty());
    const Bytes whole = DecodeInPieces(wav, c, static_cast<uint32_t>(wav.data.size()), false);
    ASSERT_GT(whole.size(), wav.data.size() / 8);
    EXPECT_EQ(DecodeInPieces(wav, c, c.piece, true), whole);
}

// ADTS frames under tag 16711, whose byte rate (2000 here) is no bound on
// what a piece decodes to.
TEST(RawDecodingAac, EstimatedDestinationsTakeEverythingAndPiecesMatchOneCall) {
    WAVEFORMATEX f{};
    f.wFormatTag = 0x4147;
    f.nChannels = 1;
    f.nSamplesPerSec = 16000;
    f.nAvgBytesPerSec = 2000;
    f.nBlockAlign = 1;
    WavFixture wav;
    wav.format = FormatBytes(f, {0x14, 0x08});
    wav.data = ReadFixture("aac/speech_16k_mono.aac");
    ASSERT_FALSE(wav.data.empty());
    const RawCase c{"", 1, 8000, 16, 500};
    const Bytes whole = DecodeInPieces(wav, c, static_cast<uint32_t>(wav.data.size()), false);
    ASSERT_GT(whole.size(), 8000u);
    EXPECT_EQ(DecodeInPieces(wav, c, c.piece, true), whole);
}

// A-law at 8000 Hz decoded to 16000 Hz in one call, then the end of the
// stream: the rate change hands out its tail, every input frame gives two
// output frames, and the samples are those of reading the same data as a
// WAV recording.
TEST(RawDecodingEnd, HandsOutTheRateChangersTail) {
    const WavFixture wav = ReadWavFixture("acm/alaw_ffmpeg_mono.wav");
    ASSERT_GE(wav.data.size(), 8000u);
    for (const uint32_t n : {100u, 8000u}) {
        WavFixture part = wav;
        part.data.resize(n);
        Reader reader(WriteTemp("alaw_part.wav", WaveFile(*part.record(), part.data)), 1, 16000, 16);
        ASSERT_TRUE(reader.opened());
        const Bytes read = reader.ReadAll(4000);
        void* decoder = nullptr;
        ASSERT_EQ(KtAudioDecRawDataOpen(part.record(), 1, 16000, 16, &decoder), 1);
        Bytes out(KtAudioSrcSizeToDstSize(decoder, n));
        uint32_t used = 0, produced = 0, tail = 0;
        ASSERT_EQ(KtAudioDecRawData(decoder, part.data.data(), n, &used, out.data(), out.size(), &produced), 1);
        EXPECT_EQ(used, n);
        out.resize(produced);
        Bytes rest(KtAudioSrcSizeToDstSize(decoder, 0));
        ASSERT_EQ(KtAudioDecRawData(decoder, part.data.data(), 0, &used, rest.data(), rest.size(), &tail), 1);
        EXPECT_EQ(used, 0u);
        EXPECT_LT(tail, rest.size());
        out.insert(out.end(), rest.begin(), rest.begin() + tail);
        EXPECT_EQ(out.size(), 4u * n) << n << " bytes in one call";
        EXPECT_EQ(out, read) << n << " bytes in one call";
        KtAudioDecRawDataClose(decoder);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RawDecoding,
                         testing::Values(RawCase{"acm/ima_sox_mono.wav", 1, 8000, 16, 1000},
                                         RawCase{"acm/ima_ffmpeg_stereo.wav", 2, 16000, 16, 777},
                                         RawCase{"acm/msadpcm_ffmpeg_stereo.wav", 1, 16000, 8, 1500},
                                         RawCase{"acm/msadpcm_sox_mono.wav", 2, 8000, 16, 333},
                                         RawCase{"acm/alaw_sox_stereo.wav", 1, 11025, 16, 1001},
                                         RawCase{"acm/mulaw_sox_mono.wav", 1, 8000, 8, 160},
                                         RawCase{"acm/gsm_sox_mono.wav", 1, 8000, 16, 100},
                                         RawCase{"acm/gsm_ffmpeg_mono.wav", 2, 16000, 16, 650},
                                         RawCase{"acm/mp3_recording_8k_mono.wav", 1, 8000, 16, 100},
                                         RawCase{"acm/mp3_recording_8k_mono.wav", 1, 16000, 16, 1000},
                                         // PCM in its own format, in pieces that cut sample frames
                                         RawCase{"wav/pcm16_sox_stereo.wav", 2, 8000, 16, 1001}));

}  // namespace
}  // namespace zv::test
