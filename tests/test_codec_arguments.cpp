// Null and zero-length arguments through every codec type of the factory:
// each call refuses or converts nothing, and no buffer is touched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_pairings.h"
#include "test_support.h"
#include "zidovave/zidovave.h"

namespace zv::test {
namespace {

constexpr uint32_t kLength = 8192;
// Not zero, so that silence or zeros written by a codec show up as a change.
constexpr uint8_t kGuard = 0xA5;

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

// A header whose cbStruct is 84, the size of the 32-bit layout that callers
// ported from it set, converts as one of full size, in every codec; the
// field itself is left as the caller set it.
TEST_P(CodecArguments, NarrowHeaderSizeConvertsAlike) {
    const Pairing& p = GetParam();
    std::vector<uint8_t> source(kLength, 0);
    if (p.sourceFixture != nullptr) {
        source = ReadFixture(p.sourceFixture);
        ASSERT_FALSE(source.empty());
    }
    source.resize(kLength);
    for (size_t i = 0; p.sourceFixture == nullptr && i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 37 % 251);
    }
    const bool encodes = p.source.wFormatTag == 1 && p.type != AUDIO_CODEC_PCM;
    struct Outcome {
        int32_t result;
        uint32_t srcUsed;
        std::vector<uint8_t> output;
    };
    auto convert = [&](uint32_t cbStruct) {
        OpenedCodec codec(p);
        EXPECT_EQ(codec.Open(), 1);
        std::vector<uint8_t> destination(8 * kLength);
        ACMSTREAMHEADER h = StreamHeader(source.data(), kLength, destination.data(),
                                         static_cast<uint32_t>(destination.size()));
        h.cbStruct = cbStruct;
        const int32_t result = encodes ? codec->Encode(&h) : codec->Decode(&h);
        EXPECT_EQ(h.cbStruct, cbStruct);
        destination.resize(h.cbDstLengthUsed);
        return Outcome{result, h.cbSrcLengthUsed, destination};
    };
    const Outcome full = convert(sizeof(ACMSTREAMHEADER));
    const Outcome narrow = convert(84);
    EXPECT_EQ(full.result, 0);
    EXPECT_FALSE(full.output.empty());
    EXPECT_EQ(narrow.result, full.result);
    EXPECT_EQ(narrow.srcUsed, full.srcUsed);
    EXPECT_EQ(narrow.output, full.output);
}

// The pairing name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, CodecArguments, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
