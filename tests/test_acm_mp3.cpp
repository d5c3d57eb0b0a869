// MPEG layer III inside WAV files (tag 85) through the conversion service:
// within 1 LSB of mpg123 (gapless trimming off) on FFmpeg's recording, the
// same bytes in pieces of any size, the start reset, size queries that
// bound every conversion, and the records it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "acm_test_stream.h"
#include "wav_fixture.h"

namespace {

using namespace zv::test;
using namespace zv::platform;

constexpr uint32_t kStartEnd = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
const char* const kRecording = "acm/mp3_recording_8k_mono";

// Every sample within 1 of the reference, and as many.
void ExpectWithinOneLsb(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(std::abs(ours[i] - reference[i]), 1) << "sample " << i;
    }
}

TEST(Mp3Stream, DecodesAsMpg123InOneGoAndInPieces) {
    WavFixture wav = ReadWavFixture(std::string(kRecording) + ".wav");
    ASSERT_FALSE(wav.data.empty());
    ASSERT_EQ(wav.record()->wFormatTag, 85);
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const std::vector<uint8_t> whole = ConvertWhole(wav.record(), &pcm, wav.data);
    ExpectWithinOneLsb(Samples16(whole), Samples16(ReadFixture(std::string(kRecording) + ".mpg123.raw")));
    // The size query bounds what a conversion yields, so every piece is taken whole.
    for (const size_t piece : {size_t{1}, size_t{100}, size_t{144}, size_t{1000}}) {
        EXPECT_EQ(ConvertInPieces(*wav.record(), pcm, wav.data, piece), whole) << "piece " << piece;
    }
}

// Output that does not fit waits in the stream, the input behind it; a
// start forgets both and the decoder's state.
TEST(Mp3Stream, SmallDestinationsAndStart) {
    WavFixture wav = ReadWavFixture(std::string(kRecording) + ".wav");
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const std::vector<uint8_t> whole = ConvertWhole(wav.record(), &pcm, wav.data);
    ASSERT_FALSE(whole.empty());
    Stream s(*wav.record(), pcm);
    std::vector<uint8_t> joined;
    size_t at = 0;
    for (int calls = 0; calls < 100000; ++calls) {
        const std::vector<uint8_t> rest(wav.data.begin() + at, wav.data.end());
        uint32_t used = 0;
        const auto out = s.Convert(rest, 333, (calls == 0 ? ACM_STREAMCONVERTF_START : 0) | ACM_STREAMCONVERTF_END, &used);
        at += used;
        joined.insert(joined.end(), out.begin(), out.end());
        if (used == 0 && out.empty()) break;
    }
    EXPECT_EQ(joined, whole);
    // A start in the middle of the signal: the same as a fresh stream.
    const std::vector<uint8_t> tail(wav.data.begin() + wav.data.size() / 2, wav.data.end());
    EXPECT_EQ(s.Convert(tail, 1u << 20, kStartEnd), ConvertWhole(wav.record(), &pcm, tail));
}

// Bytes that chain like an MPEG-1 layer I stream (ff ff e3 4c: 448 kbit/s,
// 44100 Hz, frames of 488 bytes) before the recording's frames, as a seek
// into the middle of a frame may meet them: only frames of the record's
// layer, rate and channels are synchronised on, so the recording comes out
// as without them.
TEST(Mp3Stream, LookAlikeStreamOfAnotherLayerIsPassedOver) {
    WavFixture wav = ReadWavFixture(std::string(kRecording) + ".wav");
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    const std::vector<uint8_t> tail(wav.data.begin() + wav.data.size() / 3, wav.data.end());
    std::vector<uint8_t> seeked;
    for (int i = 0; i < 6; ++i) {
        const uint8_t header[] = {0xFF, 0xFF, 0xE3, 0x4C};
        seeked.insert(seeked.end(), header, header + 4);
        seeked.resize(seeked.size() + 484, 0x11);
    }
    seeked.insert(seeked.end(), tail.begin(), tail.end());
    const std::vector<uint8_t> expected = ConvertWhole(wav.record(), &pcm, tail);
    ASSERT_GT(expected.size(), wav.data.size());
    EXPECT_EQ(ConvertWhole(wav.record(), &pcm, seeked), expected);
}

TEST(Mp3Stream, RecordsItTakes) {
    WavFixture wav = ReadWavFixture(std::string(kRecording) + ".wav");
    struct Case {
        const char* what;
        uint16_t channels;
        uint32_t rate;
        WAVEFORMATEX pcm;
        bool opens;
    };
    const Case cases[] = {
        {"FFmpeg's record", 1, 8000, PcmFormat(8000, 1, 16), true},
        {"MPEG-1 stereo", 2, 44100, PcmFormat(44100, 2, 16), true},
        {"MPEG-2", 1, 22050, PcmFormat(22050, 1, 16), true},
        {"no MPEG rate", 1, 7350, PcmFormat(7350, 1, 16), false},
        {"3 channels", 3, 8000, PcmFormat(8000, 3, 16), false},
        {"to another rate", 1, 8000, PcmFormat(16000, 1, 16), false},
        {"to 8-bit PCM", 1, 8000, PcmFormat(8000, 1, 8), false},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX f = *wav.record();
        f.cbSize = 0;
        f.nChannels = c.channels;
        f.nSamplesPerSec = c.rate;
        EXPECT_EQ(Stream(f, c.pcm).result(), c.opens ? 0u : ACMERR_NOTPOSSIBLE) << c.what;
    }
}

}  // namespace
