// Null and zero-length arguments through every codec type of the factory:
// each call refuses or converts nothing, and no buffer is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "zidovave/zidovave.h"

namespace zv::test {
namespace {

constexpr uint32_t kLength = 8192;
// Not zero, so that silence or zeros written by a codec show up as a change.
constexpr uint8_t kGuard = 0xA5;

// Builds a mono record. cbSize stays 0 here; extra bytes are kept apart in Pairing and joined to
// the record by OpenedCodec.
WAVEFORMATEX Record(uint16_t tag, uint32_t rate, uint16_t bits, uint16_t blockAlign, uint32_t avgBytes) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = blockAlign;
    f.nAvgBytesPerSec = avgBytes;
    return f;
}

// One pairing that a codec type opens, and a source it would convert.
struct Pairing {
    const char* name;
    AudioCodecType type;
    WAVEFORMATEX source;
    WAVEFORMATEX destination;
    // Goes to whichever side is not PCM, so one list serves both the encode and the decode
    // pairing.
    std::vector<uint8_t> extra;  // extra bytes of the non-PCM record
    const char* sourceFixture;   // the source bytes, or zeros when null
};

void PrintTo(const Pairing& p, std::ostream* os) { *os << p.name; }

// These records and the extra bytes have to stay above kPairings, which copies them while the
// file's globals are initialized in order.
const WAVEFORMATEX kPcm = PcmFormat(8000, 1, 16);
// A 256-byte mono block holds one sample in its 4-byte header and two in each of the other 252
// bytes, 505 in all; 8000 * 256 / 505 gives 4055 bytes per second.
const WAVEFORMATEX kIma = Record(0x11, 8000, 4, 256, 4055);
// 500 samples per 256-byte block: 8000 * 256 / 500 = 4096 bytes per second.
const WAVEFORMATEX kMsAdpcm = Record(2, 8000, 4, 256, 4096);
const WAVEFORMATEX kAac = Record(0x4147, 8000, 0, 0, 2000);
// 160 samples of 4 bits fill 80 bytes, and 50 such blocks per second make 4000 bytes.
const WAVEFORMATEX kG726 = Record(100, 8000, 4, 80, 4000);
const WAVEFORMATEX kAmr = Record(0x57, 8000, 0, 0, 0);
const WAVEFORMATEX kALaw = Record(6, 8000, 8, 1, 8000);
const std::vector<uint8_t> kImaExtra = {0xF9, 0x01};   // 505 samples per block
const std::vector<uint8_t> kG726Extra = {0xA0, 0x00};  // 160 samples per block

const Pairing kPairings[] = {
    {"PcmTo8Bit", AUDIO_CODEC_PCM, kPcm, PcmFormat(8000, 1, 8), {}, nullptr},
    {"ImaEncode", AUDIO_CODEC_IMA_ADPCM, kPcm, kIma, kImaExtra, nullptr},
    {"ImaDecode", AUDIO_CODEC_IMA_ADPCM, kIma, kPcm, kImaExtra, nullptr},
    {"MsAdpcmEncode", AUDIO_CODEC_MS_ADPCM, kPcm, kMsAdpcm, {}, nullptr},
    {"MsAdpcmDecode", AUDIO_CODEC_MS_ADPCM, kMsAdpcm, kPcm, {}, nullptr},
    {"AacEncode", AUDIO_CODEC_AAC, kPcm, kAac, {}, nullptr},
    {"AacDecode", AUDIO_CODEC_AAC, kAac, kPcm, {}, "aac/speech_8k_mono_16k.aac"},
    {"G726Encode", AUDIO_CODEC_G726, kPcm, kG726, kG726Extra, nullptr},
    {"G726Decode", AUDIO_CODEC_G726, kG726, kPcm, kG726Extra, nullptr},
    {"AmrDecode", AUDIO_CODEC_AMR, kAmr, kPcm, {}, nullptr},
    {"G711Encode", AUDIO_CODEC_G711, kPcm, kALaw, {}, nullptr},
    {"G711Decode", AUDIO_CODEC_G711, kALaw, kPcm, {}, nullptr},
};

// A codec from the factory, opened on the pairing's records.
class OpenedCodec {
public:
    // Only creates the codec and prepares both records; nothing is opened until Open() is called,
    // which lets a test use the codec unopened. A record with tag 1 (PCM) gets no extra bytes.
    explicit OpenedCodec(const Pairing& p)
        : pairing_(p),
          codec_(OrnAudioCreate(p.type, ORN_AUDIO_VERSION)),
          source_(p.source, p.source.wFormatTag == 1 ? std::vector<uint8_t>{} : p.extra),
          destination_(p.destination, p.destination.wFormatTag == 1 ? std::vector<uint8_t>{} : p.extra) {}
    // Release needs the type the codec was created with. It also runs when a failed ASSERT leaves
    // the test early.
    ~OpenedCodec() { OrnAudioRelease(codec_, pairing_.type, ORN_AUDIO_VERSION); }
    // A copy would release the same codec a second time.
    OpenedCodec(const OpenedCodec&) = delete;
    OpenedCodec& operator=(const OpenedCodec&) = delete;

    // Reaches the codec's own calls, so codec->Open takes whatever records a test passes, null
    // included, while codec.Open() uses the prepared ones.
    IOrnAudio* operator->() const { return codec_; }
    int32_t Open() { return codec_->Open(source_.get(), destination_.get()); }
    WAVEFORMATEX* source() { return source_.get(); }
    WAVEFORMATEX* destination() { return destination_.get(); }

private:
    // A reference, so the pairing has to outlive this object; the test parameter does.
    const Pairing& pairing_;
    IOrnAudio* codec_;
    FormatWithExtra source_;
    FormatWithExtra destination_;
};

// A conversion header shape: which pointers are null, which lengths zero.
struct HeaderCase {
    // Used only in failure messages, so unlike the pairing names it may contain spaces.
    const char* name;
    bool nullSource;
    uint32_t sourceLength;
    bool nullDestination;
    uint32_t destinationLength;
};

constexpr HeaderCase kHeaderCases[] = {
    {"null source with a length", true, kLength, false, kLength},
    {"null destination with a length", false, kLength, true, kLength},
    {"both null with lengths", true, kLength, true, kLength},
    {"both null, no lengths", true, 0, true, 0},
    {"empty source", false, 0, false, kLength},
    {"empty destination", false, kLength, false, 0},
};

class CodecArguments : public ::testing::TestWithParam<Pairing> {};

TEST_P(CodecArguments, NullRecordsAndOutPointersAreRefused) {
    const Pairing& p = GetParam();
    OpenedCodec fresh(p);
    // The return codes run opposite ways: Open gives 0 for a refusal and 1 for success, Encode and
    // Decode give 1 for a failure.
    EXPECT_EQ(fresh->Open(nullptr, fresh.destination()), 0);
    EXPECT_EQ(fresh->Open(fresh.source(), nullptr), 0);
    EXPECT_EQ(fresh->Open(nullptr, nullptr), 0);
    EXPECT_EQ(fresh->Encode(nullptr), 1);
    EXPECT_EQ(fresh->Decode(nullptr), 1);

    // A second codec, so that the refused calls above cannot influence the opened state.
    OpenedCodec codec(p);
    ASSERT_EQ(codec.Open(), 1);
    EXPECT_EQ(codec->Encode(nullptr), 1);
    EXPECT_EQ(codec->Decode(nullptr), 1);
    // With no place for the result, only the status is checked, and either value is accepted; what
    // matters is that the null pointer is not written through.
    for (uint32_t bytes : {0u, kLength}) {
        const int32_t dst = codec->GetDstSize(bytes, nullptr);
        const int32_t src = codec->GetSrcSize(bytes, nullptr);
        EXPECT_TRUE(dst == 0 || dst == 1) << dst;
        EXPECT_TRUE(src == 0 || src == 1) << src;
    }
}

// Encode and Decode on every header shape: a null pointer with a length
// fails (1) or converts nothing (0); an empty side converts nothing; the
// destination is never written outside what the call reports, and a null
// or empty one not at all.
TEST_P(CodecArguments, NullAndEmptyBuffersConvertNothing) {
    const Pairing& p = GetParam();
    std::vector<uint8_t> source(kLength, 0);
    if (p.sourceFixture != nullptr) {
        source = ReadFixture(p.sourceFixture);
        ASSERT_FALSE(source.empty());
        // Cuts or zero-pads the fixture to the length that the headers claim, so a codec reading
        // all of it stays inside the vector.
        source.resize(kLength);
    }
    for (const HeaderCase& c : kHeaderCases) {
        // Both calls are tried on each pairing, including the one that runs against its direction.
        for (bool viaDecode : {false, true}) {
            // A new codec for each combination keeps buffered data or other state from reaching
            // the next one.
            OpenedCodec codec(p);
            ASSERT_EQ(codec.Open(), 1);
            // The 64 bytes past the stated length catch a write beyond the end.
            std::vector<uint8_t> destination(kLength + 64, kGuard);
            ACMSTREAMHEADER h = StreamHeader(c.nullSource ? nullptr : source.data(), c.sourceLength,
                                             c.nullDestination ? nullptr : destination.data(), c.destinationLength);
            const int32_t result = viaDecode ? codec->Decode(&h) : codec->Encode(&h);
            const std::string where = std::string(c.name) + (viaDecode ? ", Decode" : ", Encode");
            EXPECT_TRUE(result == 0 || result == 1) << where << ": " << result;
            EXPECT_EQ(h.cbDstLengthUsed, 0u) << where;
            // An empty destination alone is left out: there a codec may take in source bytes
            // without giving output, so only the bound below applies.
            if (c.nullSource || c.nullDestination || c.sourceLength == 0) {
                EXPECT_EQ(h.cbSrcLengthUsed, 0u) << where;
            }
            EXPECT_LE(h.cbSrcLengthUsed, c.sourceLength) << where;
            // Compares the whole buffer, the 64 extra bytes included, whatever result the call
            // returned.
            EXPECT_EQ(std::vector<uint8_t>(destination.size(), kGuard), destination) << where;
        }
    }
}

// The pairing name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, CodecArguments, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
