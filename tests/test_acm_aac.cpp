// The conversion service's AAC driver: ADTS frames (tag 16711) to 16-bit PCM
// at the stream's rate and channels, continuous across conversions until a
// start flag resets it.
#include <gtest/gtest.h>

#include "aac_test_support.h"
#include "platform/acm/conversion_service.h"

namespace zv::test {
namespace {

using namespace zv::platform;

struct AacStream {
    const char* name;
    uint32_t rate;
    uint16_t channels;
};

void PrintTo(const AacStream& s, std::ostream* os) { *os << s.name; }

class Service {
public:
    Service(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
        result_ = acmStreamOpen(&handle_, nullptr, &src, &dst, nullptr, 0, 0, 0);
    }
    ~Service() {
        if (handle_ != nullptr) acmStreamClose(handle_, 0);
    }
    uint32_t result() const { return result_; }

    // One conversion; appends the PCM and returns the source bytes used.
    uint32_t Convert(const uint8_t* src, uint32_t length, uint32_t dstCapacity, uint32_t flags,
                     std::vector<uint8_t>& pcm) {
        std::vector<uint8_t> dst(dstCapacity);
        ACMSTREAMHEADER h = StreamHeader(src, length, dst.data(), dstCapacity);
        EXPECT_EQ(acmStreamPrepareHeader(handle_, &h, 0), 0u);
        EXPECT_EQ(acmStreamConvert(handle_, &h, flags), 0u);
        EXPECT_EQ(acmStreamUnprepareHeader(handle_, &h, 0), 0u);
        pcm.insert(pcm.end(), dst.begin(), dst.begin() + h.cbDstLengthUsed);
        return h.cbSrcLengthUsed;
    }

private:
    HACMSTREAM handle_ = nullptr;
    uint32_t result_ = 1;
};

class AcmAacStreams : public ::testing::TestWithParam<AacStream> {};

// Whatever the buffer sizes and whether cut frames wait in the driver or in
// the caller's buffer: exactly the samples libfaad2 gives when called
// directly (tests/fixtures/aac/faad_reference.c).
TEST_P(AcmAacStreams, DecodeLikeLibfaad2AcrossConversions) {
    const AacStream& s = GetParam();
    const std::vector<uint8_t> aac = ReadFixture(std::string("aac/") + s.name + ".aac");
    const ReferenceDigest reference = ReadDigest(std::string("aac/") + s.name + ".faad.txt");
    ASSERT_FALSE(aac.empty());
    const WAVEFORMATEX src = AacFormat(s.rate, s.channels, 2000), dst = PcmFormat(s.rate, s.channels, 16);
    struct Way {
        uint32_t chunk, dstCapacity, flags;
    };
    for (const Way& way : {Way{1u << 20, 1u << 22, 0}, Way{777, 1000, 0}, Way{100, 65536, ACM_STREAMCONVERTF_BLOCKALIGN},
                           Way{5000, 3000, ACM_STREAMCONVERTF_BLOCKALIGN}}) {
        Service service(src, dst);
        ASSERT_EQ(service.result(), 0u);
        std::vector<uint8_t> pcm;
        size_t at = 0;
        uint32_t chunk = way.chunk;
        for (int call = 0; call < 100000; ++call) {
            const uint32_t offer = static_cast<uint32_t>(std::min<size_t>(aac.size() - at, chunk));
            const uint32_t flags = way.flags | (call == 0 ? ACM_STREAMCONVERTF_START : 0);
            const size_t before = pcm.size();
            const uint32_t used = service.Convert(aac.data() + at, offer, way.dstCapacity, flags, pcm);
            at += used;
            if (used > 0 || pcm.size() > before) continue;
            if (offer == aac.size() - at) break;  // nothing more comes out of what is left
            chunk *= 2;  // a whole-block conversion needs a whole frame
        }
        EXPECT_EQ(pcm.size(), reference.samples * 2) << way.chunk;
        EXPECT_EQ(Fnv1a64(pcm.data(), pcm.size()), reference.hash) << way.chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AcmAacStreams,
                         ::testing::Values(AacStream{"speech_8k_mono_16k", 8000, 1}, AacStream{"speech_16k_mono", 16000, 1},
                                           AacStream{"speech_sine_44k_stereo_128k", 44100, 2}));

TEST(AcmAac, StartFlagBeginsANewStream) {
    const std::vector<uint8_t> aac = ReadFixture("aac/speech_8k_mono_16k.aac");
    const WAVEFORMATEX src = AacFormat(8000, 1, 2000), dst = PcmFormat(8000, 1, 16);
    Service service(src, dst);
    std::vector<uint8_t> first, continued, restarted;
    const uint32_t size = static_cast<uint32_t>(aac.size());
    EXPECT_EQ(service.Convert(aac.data(), size, 1 << 20, ACM_STREAMCONVERTF_START, first), size);
    service.Convert(aac.data(), size, 1 << 20, 0, continued);
    service.Convert(aac.data(), size, 1 << 20, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END, restarted);
    EXPECT_EQ(first.size(), 12u * 2048);      // the first frame after a start yields no samples
    EXPECT_EQ(continued.size(), 13u * 2048);  // the state ran on: every frame yields
    EXPECT_EQ(restarted, first);
}

// Frames of another rate or channel count spliced into the stream are
// skipped, in one conversion and in pieces that cut them.
TEST(AcmAac, FramesOfAnotherStreamAreSkipped) {
    const std::vector<uint8_t> aac = ReadFixture("aac/speech_8k_mono_16k.aac");
    const WAVEFORMATEX src = AacFormat(8000, 1, 2000), dst = PcmFormat(8000, 1, 16);
    std::vector<uint8_t> expected;
    Service alone(src, dst);
    alone.Convert(aac.data(), static_cast<uint32_t>(aac.size()), 1 << 20, ACM_STREAMCONVERTF_START, expected);
    ASSERT_EQ(expected.size(), 12u * 2048);
    for (const char* other : {"aac/speech_16k_mono.aac", "aac/speech_sine_44k_stereo_128k.aac"}) {
        const std::vector<uint8_t> input = Spliced(aac, 5, ReadFixture(other));
        for (uint32_t piece : {static_cast<uint32_t>(input.size()), 333u}) {
            Service service(src, dst);
            std::vector<uint8_t> pcm;
            for (size_t at = 0; at < input.size(); at += piece) {
                const uint32_t offer = static_cast<uint32_t>(std::min<size_t>(input.size() - at, piece));
                EXPECT_EQ(service.Convert(input.data() + at, offer, 1 << 20, at == 0 ? ACM_STREAMCONVERTF_START : 0, pcm),
                          offer);
            }
            EXPECT_EQ(pcm.size(), expected.size()) << other << " in pieces of " << piece;
            EXPECT_TRUE(pcm == expected) << other << " in pieces of " << piece;
        }
    }
}

// SBR with parametric stereo turning up mid-stream (it overran libfaad2's
// own buffer): three LC frames of 1024 samples, then two SBR frames of 2048,
// of which the first channel is kept.
TEST(AcmAac, SbrTurningUpMidStreamStaysInTheBuffer) {
    const std::vector<uint8_t> aac = ReadFixture("aac/sbr_ps_splice.aac");
    ASSERT_FALSE(aac.empty());
    Service service(AacFormat(8000, 1, 2000), PcmFormat(8000, 1, 16));
    std::vector<uint8_t> pcm;
    const uint32_t size = static_cast<uint32_t>(aac.size());
    EXPECT_EQ(service.Convert(aac.data(), size, 1 << 20, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END, pcm), size);
    EXPECT_EQ(pcm.size(), 3u * 2048 + 2u * 4096);
}

TEST(AcmAac, OpensOnlyForSixteenBitPcmOfTheStreamsShape) {
    const WAVEFORMATEX src = AacFormat(8000, 1, 2000);
    HACMSTREAM handle = nullptr;
    for (const WAVEFORMATEX& dst : {PcmFormat(8000, 1, 8), PcmFormat(16000, 1, 16), PcmFormat(8000, 2, 16)}) {
        EXPECT_EQ(acmStreamOpen(&handle, nullptr, &src, &dst, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    }
    const WAVEFORMATEX dst = PcmFormat(8000, 1, 16);
    ASSERT_EQ(acmStreamOpen(&handle, nullptr, &src, &dst, nullptr, 0, 0, 0), 0u);
    uint32_t bytes = 0;
    EXPECT_EQ(acmStreamSize(handle, 2000, &bytes, ACM_STREAMSIZEF_SOURCE), 0u);
    EXPECT_EQ(bytes, 16000u + 2048);  // one second by the byte rate, plus a held-back frame
    EXPECT_EQ(acmStreamClose(handle, 0), 0u);
}

}  // namespace
}  // namespace zv::test
