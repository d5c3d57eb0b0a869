// AMR decoding codec: frame walking, lifecycle, and bit-exact interop with
// frames made by opencore-amr's and vo-amrwbenc's encoders, among them a
// narrow-band recording with discontinuous transmission made by SoX.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "zidovave/zidovave.h"

// Stand-ins for the decoders' state constructors, bound ahead of the AMR
// libraries: they forward to them unless a test asks them to refuse.
namespace {
std::atomic<bool> g_refuseLibraryState{false};

void* NextInit(const char* name) {
    if (g_refuseLibraryState) return nullptr;
    return reinterpret_cast<void* (*)()>(dlsym(RTLD_NEXT, name))();
}
}  // namespace

extern "C" void* Decoder_Interface_init(void) { return NextInit("Decoder_Interface_init"); }
extern "C" void* D_IF_init(void) { return NextInit("D_IF_init"); }

namespace {

using zv::test::PcmFormat;
using zv::test::ReadFixture;
using zv::test::StreamHeader;

constexpr uint16_t kTagNarrowBand = 87;
constexpr uint16_t kTagWideBand = 88;
constexpr uint32_t kNbFrameOutput = 320;
constexpr uint32_t kWbFrameOutput = 640;

WAVEFORMATEX AmrFormat(uint16_t tag) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = 1;
    f.nSamplesPerSec = tag == kTagWideBand ? 16000 : 8000;
    return f;
}

// A type-5 codec from the factory, released at the end of the scope.
class AmrCodec {
public:
    AmrCodec() : codec_(OrnAudioCreate(AUDIO_CODEC_AMR, ORN_AUDIO_VERSION)) {}
    ~AmrCodec() { OrnAudioRelease(codec_, AUDIO_CODEC_AMR, ORN_AUDIO_VERSION); }
    AmrCodec(const AmrCodec&) = delete;
    AmrCodec& operator=(const AmrCodec&) = delete;

    IOrnAudio* operator->() const { return codec_; }
    IOrnAudio* get() const { return codec_; }

    int32_t Open(uint16_t srcTag, WAVEFORMATEX pcm = PcmFormat(8000, 1, 16)) {
        WAVEFORMATEX src = AmrFormat(srcTag);
        return codec_->Open(&src, &pcm);
    }

private:
    IOrnAudio* codec_;
};

struct DecodeResult {
    int32_t status;
    uint32_t srcUsed;
    uint32_t dstUsed;
    std::vector<uint8_t> output;  // the dstUsed bytes written
};

// One Decode over an exact-size copy of the source and a destination of
// dstLength bytes followed by guard bytes that must stay untouched.
DecodeResult DecodeOnce(IOrnAudio* codec, const uint8_t* src, size_t srcLength, uint32_t dstLength) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    const std::vector<uint8_t> source(src, src + srcLength);
    std::vector<uint8_t> dst(dstLength + kGuard, kGuardByte);
    ACMSTREAMHEADER h = StreamHeader(source.data(), static_cast<uint32_t>(source.size()), dst.data(), dstLength);
    h.cbSrcLengthUsed = 12345;  // stale values from an earlier call
    h.cbDstLengthUsed = 67890;
    DecodeResult r{codec->Decode(&h), h.cbSrcLengthUsed, h.cbDstLengthUsed, {}};
    EXPECT_LE(r.srcUsed, srcLength);
    EXPECT_LE(r.dstUsed, dstLength);
    EXPECT_TRUE(std::all_of(dst.begin() + dstLength, dst.end(), [](uint8_t b) { return b == kGuardByte; }))
        << "write past the destination";
    r.output.assign(dst.begin(), dst.begin() + std::min(r.dstUsed, dstLength));
    return r;
}

DecodeResult DecodeOnce(IOrnAudio* codec, const std::vector<uint8_t>& src, uint32_t dstLength) {
    return DecodeOnce(codec, src.data(), src.size(), dstLength);
}

// The frames of a fixture .amr file, without its magic line.
std::vector<uint8_t> FixtureFrames(const std::string& name) {
    std::vector<uint8_t> file = ReadFixture("amr/" + name);
    const std::string magic = file.size() > 6 && file[5] == '\n' ? "#!AMR\n" : "#!AMR-WB\n";
    EXPECT_GE(file.size(), magic.size()) << name;
    EXPECT_TRUE(std::equal(magic.begin(), magic.end(), file.begin())) << name;
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(magic.size()));
    return file;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& bytes, size_t times) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// --- Interop --------------------------------------------------------------

struct InteropCase {
    const char* name;
    uint16_t tag;
    uint32_t frames;
    uint32_t frameBytes;  // of every frame, or of the largest when sizes are mixed
    bool mixedSizes;      // speech, SID and NO_DATA frames of a recording with pauses
};

void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }

class AmrInterop : public ::testing::TestWithParam<InteropCase> {};

// All frames in one call give exactly the reference decoder's samples.
TEST_P(AmrInterop, OneCallMatchesReferenceDecoder) {
    const InteropCase& c = GetParam();
    const std::vector<uint8_t> frames = FixtureFrames(std::string(c.name) + ".amr");
    const std::vector<uint8_t> reference = ReadFixture(std::string("amr/") + c.name + ".ref.s16");
    if (!c.mixedSizes) {
        ASSERT_EQ(frames.size(), c.frames * c.frameBytes);
    }
    ASSERT_EQ(reference.size(), c.frames * (c.tag == kTagWideBand ? kWbFrameOutput : kNbFrameOutput));

    AmrCodec codec;
    ASSERT_EQ(codec.Open(c.tag), 1);
    const DecodeResult r = DecodeOnce(codec.get(), frames, static_cast<uint32_t>(reference.size()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.srcUsed, frames.size());
    ASSERT_EQ(r.dstUsed, reference.size());
    EXPECT_TRUE(r.output == reference);
}

// A caller that offers ragged pieces and keeps what was not used gets the
// same samples: the decoder state carries over from call to call.
TEST_P(AmrInterop, RaggedCallsMatchReferenceDecoder) {
    const InteropCase& c = GetParam();
    const std::vector<uint8_t> frames = FixtureFrames(std::string(c.name) + ".amr");
    const std::vector<uint8_t> reference = ReadFixture(std::string("amr/") + c.name + ".ref.s16");
    const uint32_t frameOutput = c.tag == kTagWideBand ? kWbFrameOutput : kNbFrameOutput;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    AmrCodec codec;
    ASSERT_EQ(codec.Open(c.tag), 1);
    std::vector<uint8_t> output;
    size_t offset = 0;
    for (int call = 0; call < 10000 && offset < frames.size(); ++call) {
        const size_t srcLength = std::min<size_t>(frames.size() - offset, random() % (4 * c.frameBytes));
        const uint32_t dstLength = random() % (4 * frameOutput);
        const DecodeResult r = DecodeOnce(codec.get(), frames.data() + offset, srcLength, dstLength);
        ASSERT_EQ(r.status, 0);
        if (c.mixedSizes) {
            ASSERT_EQ(r.dstUsed % frameOutput, 0u);
        } else {
            ASSERT_EQ(r.srcUsed % c.frameBytes, 0u);
            ASSERT_EQ(r.dstUsed, r.srcUsed / c.frameBytes * frameOutput);
        }
        offset += r.srcUsed;
        output.insert(output.end(), r.output.begin(), r.output.end());
    }
    EXPECT_EQ(offset, frames.size());
    EXPECT_TRUE(output == reference);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AmrInterop,
                         ::testing::Values(InteropCase{"nb_12k2", kTagNarrowBand, 50, 32, false},
                                           InteropCase{"nb_4k75", kTagNarrowBand, 50, 13, false},
                                           InteropCase{"nb_dtx", kTagNarrowBand, 300, 32, true},
                                           InteropCase{"wb_23k85", kTagWideBand, 50, 61, false},
                                           InteropCase{"wb_6k6", kTagWideBand, 50, 18, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Frame walking --------------------------------------------------------

// Ten 12.2 kbit/s frames into destinations of several sizes: only whole
// frames that fit are decoded, and they are the reference's first samples.
TEST(AmrFrames, DestinationLimitsTheFrames) {
    const std::vector<uint8_t> frames = FixtureFrames("nb_12k2.amr");
    const std::vector<uint8_t> reference = ReadFixture("amr/nb_12k2.ref.s16");
    const std::vector<uint8_t> ten(frames.begin(), frames.begin() + 320);
    ASSERT_EQ(ten[0], 0x3C);
    struct Case {
        uint32_t dstLength, srcUsed, dstUsed;
    };
    for (const Case& c : {Case{3200, 320, 3200}, Case{100000, 320, 3200}, Case{1000, 96, 960}, Case{319, 0, 0},
                          Case{0, 0, 0}}) {
        SCOPED_TRACE("destination " + std::to_string(c.dstLength));
        AmrCodec codec;
        ASSERT_EQ(codec.Open(kTagNarrowBand), 1);
        const DecodeResult r = DecodeOnce(codec.get(), ten, c.dstLength);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.srcUsed, c.srcUsed);
        EXPECT_EQ(r.dstUsed, c.dstUsed);
        EXPECT_TRUE(std::equal(r.output.begin(), r.output.end(), reference.begin()));
    }
}

// Which leading bytes are whole frames, by band: the header byte's bits 6..3
// give the frame type, bits 7 and 2..0 do not matter.
TEST(AmrFrames, FrameTypesDecideLengthsAndStops) {
    const std::vector<uint8_t> nbFrames = FixtureFrames("nb_12k2.amr");
    const std::vector<uint8_t> nb122(nbFrames.begin(), nbFrames.begin() + 32);
    const std::vector<uint8_t> wbFrames = FixtureFrames("wb_23k85.amr");
    const std::vector<uint8_t> sid(5, 0x00);
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        const char* what;
        uint16_t tag;
        std::vector<uint8_t> source;
        uint32_t srcUsed;
        uint32_t frames;
    };
    std::vector<Case> cases = {
        {"nb type 15 is 1 byte", kTagNarrowBand, join({nb122, nb122, {0x7C}, nb122}), 97, 4},
        {"nb type 15 first", kTagNarrowBand, join({{0x7C, 0xFC}, nb122}), 34, 3},
        {"nb SID is 6 bytes", kTagNarrowBand, join({{0x44}, sid, nb122}), 38, 2},
        {"nb bit 7 ignored", kTagNarrowBand, join({{0xBC}, {nb122.begin() + 1, nb122.end()}}), 32, 1},
        {"nb partial last frame", kTagNarrowBand, join({nb122, nb122, {nb122.begin(), nb122.end() - 1}}), 64, 2},
        {"nb header byte only", kTagNarrowBand, {0x3C}, 0, 0},
        {"wb types 14 and 15 are 1 byte", kTagWideBand, {0x74, 0x7C, 0x74, 0xFC}, 4, 4},
        {"wb types 9 and 10 are 6 bytes", kTagWideBand, join({{0x4C}, sid, {0x54}, sid, {0x7C}}), 13, 3},
        {"wb type 11 stops", kTagWideBand, {0x74, 0x5C, 0x74}, 1, 1},
        {"wb type 12 stops", kTagWideBand, {0x64}, 0, 0},
        {"wb type 13 stops", kTagWideBand, {0x7C, 0x6C}, 1, 1},
        {"wb partial last frame", kTagWideBand, {wbFrames.begin(), wbFrames.begin() + 3 * 61 - 1}, 122, 2},
    };
    for (uint8_t type = 9; type <= 14; ++type) {
        const uint8_t header = static_cast<uint8_t>(type << 3 | 4);
        cases.push_back({"nb types 9..14 stop", kTagNarrowBand, join({{0x7C}, {header}, nb122}), 1, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (first byte " + std::to_string(c.source.empty() ? 0 : c.source[0]) + ")");
        const uint32_t frameOutput = c.tag == kTagWideBand ? kWbFrameOutput : kNbFrameOutput;
        AmrCodec codec;
        ASSERT_EQ(codec.Open(c.tag), 1);
        DecodeResult r = DecodeOnce(codec.get(), c.source, 16 * frameOutput);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.srcUsed, c.srcUsed);
        EXPECT_EQ(r.dstUsed, c.frames * frameOutput);
        // What was left is offered again: no progress at a stop.
        if (c.srcUsed < c.source.size()) {
            r = DecodeOnce(codec.get(), c.source.data() + c.srcUsed, c.source.size() - c.srcUsed, 16 * frameOutput);
            EXPECT_EQ(r.srcUsed, 0u);
            EXPECT_EQ(r.dstUsed, 0u);
        }
    }
}

// Null buffers decode nothing rather than fault.
TEST(AmrFrames, NullBuffersDecodeNothing) {
    AmrCodec codec;
    ASSERT_EQ(codec.Open(kTagWideBand), 1);
    std::vector<uint8_t> frames = Repeat({0x7C}, 4);
    std::vector<uint8_t> dst(4 * kWbFrameOutput);
    for (ACMSTREAMHEADER h : {StreamHeader(nullptr, 4, dst.data(), 2560), StreamHeader(frames.data(), 4, nullptr, 2560)}) {
        EXPECT_EQ(codec->Decode(&h), 0);
        EXPECT_EQ(h.cbSrcLengthUsed, 0u);
        EXPECT_EQ(h.cbDstLengthUsed, 0u);
    }
    EXPECT_EQ(codec->Decode(nullptr), 1);
}

// --- Lifecycle ------------------------------------------------------------

TEST(AmrLifecycle, OpenChoosesTheBandByTheSourceTagAlone) {
    const std::vector<uint8_t> noData = Repeat({0x7C}, 3);  // wide-band: three 1-byte frames
    AmrCodec codec;
    ASSERT_NE(codec.get(), nullptr);
    // The PCM record's rate and channels do not change the output.
    ASSERT_EQ(codec.Open(kTagNarrowBand, PcmFormat(16000, 2, 16)), 1);
    const std::vector<uint8_t> frames = FixtureFrames("nb_12k2.amr");
    DecodeResult r = DecodeOnce(codec.get(), frames.data(), 64, 10000);
    EXPECT_EQ(r.dstUsed, 2 * kNbFrameOutput);
    // A second Open fails and leaves the narrow-band decoder in place.
    EXPECT_EQ(codec.Open(kTagWideBand), 0);
    EXPECT_EQ(codec.Open(kTagNarrowBand), 0);
    r = DecodeOnce(codec.get(), frames.data() + 64, 32, 10000);
    EXPECT_EQ(r.srcUsed, 32u);
    EXPECT_EQ(r.dstUsed, kNbFrameOutput);
    EXPECT_EQ(codec->Close(), 1);
    EXPECT_EQ(codec->Close(), 0);
    // Closed: Decode fails with both used lengths 0.
    r = DecodeOnce(codec.get(), noData, 10000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.srcUsed, 0u);
    EXPECT_EQ(r.dstUsed, 0u);
    // Open again, now wide-band.
    ASSERT_EQ(codec.Open(kTagWideBand), 1);
    r = DecodeOnce(codec.get(), noData, 10000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.dstUsed, 3 * kWbFrameOutput);
    // Released while open: the destructor closes it (the leak checker of the
    // sanitizer build sees a forgotten library state).
}

TEST(AmrLifecycle, OpenRefusesOtherFormats) {
    struct Case {
        uint16_t srcTag, dstTag;
    };
    for (const Case& c : {Case{kTagNarrowBand, 2}, Case{kTagWideBand, 87}, Case{1, 1}, Case{86, 1}, Case{89, 1}}) {
        SCOPED_TRACE(std::to_string(c.srcTag) + " -> " + std::to_string(c.dstTag));
        AmrCodec codec;
        WAVEFORMATEX src = AmrFormat(c.srcTag);
        WAVEFORMATEX dst = PcmFormat(8000, 1, 16);
        dst.wFormatTag = c.dstTag;
        EXPECT_EQ(codec->Open(&src, &dst), 0);
        EXPECT_EQ(codec->Close(), 0);
        EXPECT_EQ(codec->Open(&src, nullptr), 0);
        EXPECT_EQ(codec->Open(nullptr, &dst), 0);
    }
}

TEST(AmrLifecycle, EncodeAndSizeQueriesGiveNothing) {
    AmrCodec codec;
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (open) {
            ASSERT_EQ(codec.Open(kTagNarrowBand), 1);
        }
        std::vector<uint8_t> src(32, 0x3C), dst(320, 0x11);
        ACMSTREAMHEADER h = StreamHeader(src.data(), 32, dst.data(), 320);
        h.cbSrcLengthUsed = 7;
        h.cbDstLengthUsed = 9;
        EXPECT_EQ(codec->Encode(&h), 1);
        EXPECT_EQ(h.cbSrcLengthUsed, 7u);
        EXPECT_EQ(h.cbDstLengthUsed, 9u);
        EXPECT_EQ(dst, std::vector<uint8_t>(320, 0x11));
        uint32_t size = 77;
        EXPECT_EQ(codec->GetDstSize(1000, &size), 0);
        EXPECT_EQ(size, 0u);
        size = 77;
        EXPECT_EQ(codec->GetSrcSize(1000, &size), 0);
        EXPECT_EQ(size, 0u);
    }
}

// A decoder whose library state cannot be made leaves the codec closed.
TEST(AmrLifecycle, LibraryStateFailureFailsOpen) {
    AmrCodec codec;
    ASSERT_NE(codec.get(), nullptr);
    for (uint16_t tag : {kTagNarrowBand, kTagWideBand}) {
        SCOPED_TRACE(tag);
        g_refuseLibraryState = true;
        EXPECT_EQ(codec.Open(tag), 0);
        g_refuseLibraryState = false;
        EXPECT_EQ(codec->Close(), 0);
        EXPECT_EQ(DecodeOnce(codec.get(), Repeat({0x7C}, 2), 2000).status, 1);
        EXPECT_EQ(codec.Open(tag), 1);
        EXPECT_EQ(DecodeOnce(codec.get(), Repeat({0x7C}, 2), 2000).status, 0);
        EXPECT_EQ(codec->Close(), 1);
    }
}

}  // namespace
