// AAC encoding stream and its engine: frame arithmetic, the drain that
// brings every accepted frame out, the 8-bit mapping, the size rules and the
// configuration the engine refuses.
#include <gtest/gtest.h>

#include "aac_test_support.h"
#include "codec/aac/aac_lc_engine.h"
#include "codec/aac/encoder.h"

namespace zv::test {
namespace {

using codec::AacEncConfiguration;
using codec::CAacLcEngine;
using codec::encoder;

// Drives the encoder at two levels: the engine directly, with float frames and a sample count of 0
// as the drain request, and the stream, through an ACM header over whole PCM buffers. Stream tests
// go through Convert, which gathers the return value, the source bytes consumed and the bytes
// written, and then count frames with AdtsFrameLengths. The recurring sum is that n input frames
// come out as n + 1 coded ones, because a priming frame leads each segment. The remaining tests
// probe open and configuration limits and the size query.
struct Encoded {
    int32_t result = -1;
    uint32_t srcUsed = 0;
    std::vector<uint8_t> out;
};

// The buffer gets its full length before the header takes its pointer, and shrinks to the written
// length only after the conversion, so tests compare exactly the bytes produced. A small dstLength
// simulates a caller short of room.
Encoded Convert(encoder& stream, const std::vector<uint8_t>& pcm, uint32_t dstLength = 1 << 20) {
    Encoded e;
    e.out.resize(dstLength);
    ACMSTREAMHEADER h = StreamHeader(pcm.data(), static_cast<uint32_t>(pcm.size()), e.out.data(), dstLength);
    e.result = stream.convert(&h);
    e.srcUsed = h.cbSrcLengthUsed;
    e.out.resize(h.cbDstLengthUsed);
    return e;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// 22000 and 0 are not AAC sampling rates, while 7350 is the lowest the standard lists. The engine
// returned in the loop dies within its own statement; only the two sizes it reported are checked
// afterwards.
TEST(AacEngine, OpensOnlyAacRatesAndCodedChannelCounts) {
    uint32_t inputSamples = 0, maxOutput = 0;
    EXPECT_EQ(CAacLcEngine::Open(22000, 1, &inputSamples, &maxOutput), nullptr);
    EXPECT_EQ(CAacLcEngine::Open(0, 1, &inputSamples, &maxOutput), nullptr);
    EXPECT_EQ(CAacLcEngine::Open(8000, 0, &inputSamples, &maxOutput), nullptr);
    EXPECT_EQ(CAacLcEngine::Open(8000, 7, &inputSamples, &maxOutput), nullptr);
    for (uint32_t channels : {1u, 2u, 6u}) {
        EXPECT_NE(CAacLcEngine::Open(7350, channels, &inputSamples, &maxOutput), nullptr);
        EXPECT_EQ(inputSamples, 1024 * channels);
        EXPECT_EQ(maxOutput, 2 * (768 * channels + 7));  // the drain's two frames
    }
}

TEST(AacEngine, RefusesWhatFaacRefuses) {
    uint32_t inputSamples = 0, maxOutput = 0;
    std::unique_ptr<CAacLcEngine> engine = CAacLcEngine::Open(8000, 1, &inputSamples, &maxOutput);
    ASSERT_NE(engine, nullptr);
    struct Case {
        void (*edit)(AacEncConfiguration&);
        bool accepted;
    };
    // The bit rate limit at 8000 Hz mono is 6144 x 8000 / 1024 = 48000, so the first two rows sit
    // on either side of it.
    const Case cases[] = {
        {[](AacEncConfiguration& c) { c.bitRate = 48000; }, true},  // 6144 bits per 1024 samples
        {[](AacEncConfiguration& c) { c.bitRate = 48001; }, false},
        {[](AacEncConfiguration& c) { c.aacObjectType = 1; }, false},
        {[](AacEncConfiguration& c) { c.aacObjectType = 4; }, false},
        {[](AacEncConfiguration& c) { c.inputFormat = 1; }, false},
        {[](AacEncConfiguration& c) { c.bitRate = 0; }, true},  // quality-driven
    };
    for (const Case& c : cases) {
        // Every case starts again from default values; otherwise the refused 48001 would linger
        // and the object type rows could fail for the wrong reason.
        AacEncConfiguration* config = engine->GetCurrentConfiguration();
        *config = AacEncConfiguration{};
        c.edit(*config);
        EXPECT_EQ(engine->SetConfiguration(config), c.accepted);
    }
}

TEST(AacEngine, WithholdsTheFirstFrameAndDrainsTheLastTwoAtOnce) {
    uint32_t inputSamples = 0, maxOutput = 0;
    std::unique_ptr<CAacLcEngine> engine = CAacLcEngine::Open(16000, 1, &inputSamples, &maxOutput);
    ASSERT_NE(engine, nullptr);
    std::vector<float> frame(inputSamples, 1000.0f);
    std::vector<uint8_t> out(maxOutput);
    // Four frames go in per segment: the first call returns 0, the next three give one frame each
    // and the drain gives two, five in all. The second pass must repeat this exactly after the
    // reset.
    for (int segment = 0; segment < 2; ++segment) {
        EXPECT_EQ(engine->Encode(frame.data(), inputSamples, out.data(), maxOutput), 0);
        for (int k = 0; k < 3; ++k) {
            const int32_t n = engine->Encode(frame.data(), inputSamples, out.data(), maxOutput);
            EXPECT_EQ(AdtsFrameLengths(out.data(), static_cast<size_t>(n)).size(), 1u);
        }
        const int32_t drained = engine->Encode(frame.data(), 0, out.data(), maxOutput);
        EXPECT_EQ(AdtsFrameLengths(out.data(), static_cast<size_t>(drained)).size(), 2u);
        // A second drain finds nothing pending and returns 0 instead of repeating frames.
        EXPECT_EQ(engine->Encode(frame.data(), 0, out.data(), maxOutput), 0);
        engine->ResetCounters();  // a new segment: look-ahead again
    }
}

TEST(AacEncoder, ConvertsWholeFramesAndEachCallIsItsOwnSegment) {
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000);
    encoder stream(&pcm, &aac);
    ASSERT_TRUE(stream.hasHandle());
    const std::vector<uint8_t> input = Bytes(TestSignal(3 * 1024 + 100, 1, 8000));

    // 2047 bytes is one short of a frame: the call succeeds but consumes and writes nothing.
    const Encoded shortSource = Convert(stream, std::vector<uint8_t>(input.begin(), input.begin() + 2047));
    EXPECT_EQ(shortSource.result, 0);
    EXPECT_EQ(shortSource.srcUsed, 0u);
    EXPECT_TRUE(shortSource.out.empty());

    // Both calls use the same stream object, so equal output shows that no encoder state carries
    // over. Of the 6344 bytes offered, the last 200 (100 samples) stay unconsumed.
    const Encoded first = Convert(stream, input), second = Convert(stream, input);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.srcUsed, 3u * 2048);  // F = 2048 bytes for 16-bit mono
    const std::vector<uint32_t> lengths = AdtsFrameLengths(first.out.data(), first.out.size());
    EXPECT_EQ(lengths.size(), 4u);  // three frames plus the priming frame
    uint32_t total = 0;
    for (uint32_t length : lengths) total += length;
    EXPECT_EQ(total, first.out.size());
    EXPECT_EQ(second.out, first.out);
}

TEST(AacEncoder, EightBitSamplesEnterTheEngineOnTheSixteenBitScale) {
    const WAVEFORMATEX pcm8 = PcmFormat(8000, 1, 8), pcm16 = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000);
    encoder eight(&pcm8, &aac), sixteen(&pcm16, &aac);
    std::vector<uint8_t> bytes8(2 * 1024);
    std::vector<int16_t> samples16(bytes8.size());
    for (size_t i = 0; i < bytes8.size(); ++i) {
        // Forces both extremes into the signal; where 7 and 11 both divide i, as at 77, the 0
        // wins.
        bytes8[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : i % 11 == 0 ? 255 : (i * 37) & 0xFF);
        samples16[i] = static_cast<int16_t>((bytes8[i] - 128) * 256);  // 0 -> -32768, 255 -> 32512
    }
    const Encoded a = Convert(eight, bytes8), b = Convert(sixteen, Bytes(samples16));
    EXPECT_EQ(a.srcUsed, 2u * 1024);  // F = 1024 bytes for 8-bit mono
    EXPECT_FALSE(a.out.empty());
    EXPECT_EQ(a.out, b.out);
}

TEST(AacEncoder, FullDestinationCountsOnlyFramesThatCameOut) {
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000);
    encoder stream(&pcm, &aac);
    const std::vector<uint8_t> input = Bytes(TestSignal(8 * 1024, 1, 8000));
    const Encoded full = Convert(stream, input);
    const std::vector<uint32_t> lengths = AdtsFrameLengths(full.out.data(), full.out.size());
    ASSERT_EQ(lengths.size(), 9u);
    // Room for four coded frames and ten bytes more, so the output has to stop before all nine are
    // written.
    const uint32_t room = lengths[0] + lengths[1] + lengths[2] + lengths[3] + 10;
    const Encoded cut = Convert(stream, input, room);
    const size_t framesOut = AdtsFrameLengths(cut.out.data(), cut.out.size()).size();
    // Also keeps the subtraction below from wrapping around at zero frames.
    ASSERT_GE(framesOut, 1u);
    // The priming frame stands for no input of its own: four frames out would count 3 x 2048 =
    // 6144 source bytes.
    EXPECT_EQ(cut.srcUsed, (framesOut - 1) * 2048);  // the rest is offered again
    const std::vector<int16_t> decoded = FaadDecode(cut.out, 8000, 1);
    // What was counted as used must be decodable from the output already delivered, so a caller
    // advancing by srcUsed loses no audio.
    EXPECT_GE(decoded.size() * 2, cut.srcUsed);
}

TEST(AacEncoder, SizeRules) {
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), aac = AacFormat(8000, 1, 2000), silent = AacFormat(8000, 1, 0);
    encoder stream(&pcm, &aac), zeroRate(&pcm, &silent);
    struct Case {
        encoder* stream;
        // Direction 0 derives the destination size from the source size, direction 1 the reverse.
        // The given size is itself raised to its floor, so both values are checked.
        uint32_t direction, src, dst, wantSrc, wantDst;
    };
    // p = 16 PCM bytes/ms, a = 2 AAC bytes/ms; source floor 2 x 1024, destination floor one second.
    const Case cases[] = {
        {&stream, 0, 100, 0, 2048, 2000},      // raised to 2048, 2 x 2048 x 2 / 16 = 512 -> 2000
        {&stream, 0, 160000, 0, 160000, 40000},
        {&stream, 1, 0, 100, 32000, 2000},     // raised to 2000, 2 x 2000 x 16 / 2
        {&stream, 1, 0, 3000, 48000, 3000},
        {&zeroRate, 0, 100, 7, 2048, 0},       // bit rate 0: no destination
    };
    for (const Case& c : cases) {
        // size reads and writes through both pointers, so it works on copies of the table's
        // values.
        uint32_t src = c.src, dst = c.dst;
        EXPECT_EQ(c.stream->size(&src, &dst, c.direction), 0);
        EXPECT_EQ(src, c.wantSrc);
        EXPECT_EQ(dst, c.wantDst);
    }
    WAVEFORMATEX notPcm = pcm;
    notPcm.wFormatTag = 2;
    encoder wrongTags(&notPcm, &aac);
    // Distinct nonzero values make it visible that a refused query writes to neither size.
    uint32_t src = 5, dst = 6;
    EXPECT_EQ(wrongTags.size(&src, &dst, 0), 8);
    EXPECT_EQ(src, 5u);
    EXPECT_EQ(dst, 6u);
}

}  // namespace
}  // namespace zv::test
