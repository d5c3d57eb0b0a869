// A mingw-w64 C++ caller of ZidOvave.dll, linked through its import library:
// the four C++ exports bind by their MSVC names, and the codec and the
// engine are called through their virtual tables across the DLL boundary.
// The codec's G.726 coding must equal the engine's own on the same samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_support.h"

namespace {

using zv::test::FormatWithExtra;
using zv::test::PcmFormat;
using zv::test::StreamHeader;

// The tag that G726Format() puts in wFormatTag; the tests open the codec with it for both
// directions.
constexpr uint16_t kG726Tag = 100;
// At 8000 Hz a block lasts 20 ms, and its 160 codes of 4 bits fill 160 * 4 / 8 = 80 bytes, so this
// and kBlockBytes must change together.
constexpr uint16_t kSamplesPerBlock = 160;
constexpr uint16_t kBlockBytes = 80;  // 32 kbit/s: 4-bit codes

// G.726 at 32 kbit/s, 8000 Hz mono, in blocks of 160 samples.
FormatWithExtra G726Format() {
    WAVEFORMATEX f{};
    f.wFormatTag = kG726Tag;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    // 8000 codes a second of 4 bits each are 32000 bits, or 4000 bytes.
    f.nAvgBytesPerSec = 4000;
    f.nBlockAlign = kBlockBytes;
    f.wBitsPerSample = 4;
    // The two extra bytes carry the samples per block as a little-endian 16-bit number: 160 fits
    // the low byte, so the high one is 0. A block above 255 samples would need both.
    return FormatWithExtra(f, {static_cast<uint8_t>(kSamplesPerBlock), 0});
}

// Each call has one wrong argument, either a version one too high or the codec type 7. A refused
// create gives null and a refused release gives 0, where a successful release gives 1.
TEST(DllCxxClient, WrongVersionsCreateAndReleaseNothing) {
    EXPECT_EQ(OrnAudioCreate(AUDIO_CODEC_G726, ORN_AUDIO_VERSION + 1), nullptr);
    EXPECT_EQ(G72X_Create(ORN_G72X_VERSION + 1), nullptr);
    EXPECT_EQ(G72X_Release(nullptr, ORN_G72X_VERSION + 1), 0);
    EXPECT_EQ(OrnAudioRelease(nullptr, static_cast<AudioCodecType>(7), ORN_AUDIO_VERSION), 0);
    EXPECT_EQ(OrnAudioCreate2(static_cast<AudioCodecType>(7), ORN_AUDIO_VERSION), nullptr);
}

TEST(DllCxxClient, CodecThroughItsSlotsCodesAsTheEngine) {
    std::vector<int16_t> speech = zv::test::Samples16(zv::test::ReadFixture("g726/speech.raw"));
    // Integer division drops a part block at the end: 1000 samples become 960. The byte counts
    // below are then exact.
    speech.resize(speech.size() / kSamplesPerBlock * kSamplesPerBlock);
    ASSERT_FALSE(speech.empty());
    const uint32_t pcmBytes = static_cast<uint32_t>(speech.size() * 2);
    const uint32_t codeBytes = static_cast<uint32_t>(speech.size() / 2);

    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_G726, ORN_AUDIO_VERSION);
    IOrnG72X* engine = G72X_Create(ORN_G72X_VERSION);
    ASSERT_NE(codec, nullptr);
    ASSERT_NE(engine, nullptr);

    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    FormatWithExtra g726 = G726Format();
    // The order of the two formats sets the direction: PCM first opens for encoding, and the
    // reversed order further down opens for decoding.
    ASSERT_EQ(codec->Open(&pcm, g726.get()), 1);
    uint32_t size = 0;
    ASSERT_EQ(codec->GetDstSize(pcmBytes, &size), 1);
    EXPECT_EQ(size, codeBytes);
    std::vector<uint8_t> codes(codeBytes, 0xEE);
    ACMSTREAMHEADER h = StreamHeader(speech.data(), pcmBytes, codes.data(), codeBytes);
    ASSERT_EQ(codec->Encode(&h), 0);
    EXPECT_EQ(h.cbSrcLengthUsed, pcmBytes);
    EXPECT_EQ(h.cbDstLengthUsed, codeBytes);
    EXPECT_EQ(codec->Close(), 1);

    ASSERT_TRUE(engine->Init(4));
    // The fill differs from the 0xEE in codes, so a byte that neither side wrote shows up as a
    // mismatch.
    std::vector<uint8_t> engineCodes(codeBytes, 0x11);
    ASSERT_EQ(engine->EncodeBuffer(speech.data(), static_cast<int32_t>(speech.size()), engineCodes.data()),
              static_cast<int32_t>(codeBytes));
    EXPECT_EQ(codes, engineCodes);

    ASSERT_EQ(codec->Open(g726.get(), &pcm), 1);
    std::vector<uint8_t> decoded(pcmBytes, 0xEE);
    h = StreamHeader(codes.data(), codeBytes, decoded.data(), pcmBytes);
    ASSERT_EQ(codec->Decode(&h), 0);
    EXPECT_EQ(h.cbSrcLengthUsed, codeBytes);
    EXPECT_EQ(h.cbDstLengthUsed, pcmBytes);

    // G.726 adapts to the signal, so the engine is initialised again to start decoding afresh, as
    // the codec does with its second Open.
    ASSERT_TRUE(engine->Init(4));
    std::vector<int16_t> engineDecoded(speech.size(), 0x1111);
    ASSERT_EQ(engine->DecodeBuffer(codes.data(), static_cast<int32_t>(codeBytes), engineDecoded.data()),
              static_cast<int32_t>(speech.size()));
    EXPECT_EQ(zv::test::Samples16(decoded), engineDecoded);

    // The objects go back through the DLL's own release calls, with the type and version they were
    // created with, and are not deleted here.
    EXPECT_EQ(OrnAudioRelease(codec, AUDIO_CODEC_G726, ORN_AUDIO_VERSION), 1);
    EXPECT_EQ(G72X_Release(engine, ORN_G72X_VERSION), 1);
}

}  // namespace
