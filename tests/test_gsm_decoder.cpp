// The GSM 06.10 decoder against libgsm (WAV #49 mode) as the independent
// reference: real speech coded by SoX, by FFmpeg's libgsm_ms and by libgsm
// here, random blocks of every bit pattern, and a copy of the decoder as a
// checkpoint from which decoding goes on as a straight reading does.
#include <gtest/gtest.h>

#include <gsm.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/gsm_decoder.h"
#include "test_support.h"
#include "wav_fixture.h"

namespace {

using zv::core::CGsmDecoder;

constexpr size_t kBlock = CGsmDecoder::kBlockBytes;
constexpr size_t kBlockSamples = CGsmDecoder::kBlockSamples;

// libgsm's decoder in the WAV #49 packing, a fresh instance per signal.
class Libgsm {
public:
    Libgsm() : handle_(gsm_create()) {
        int wav49 = 1;
        gsm_option(handle_, GSM_OPT_WAV49, &wav49);
    }
    ~Libgsm() { gsm_destroy(handle_); }
    Libgsm(const Libgsm&) = delete;
    Libgsm& operator=(const Libgsm&) = delete;

    std::vector<int16_t> Decode(const std::vector<uint8_t>& blocks) {
        std::vector<int16_t> samples(blocks.size() / kBlock * kBlockSamples);
        for (size_t b = 0; b < blocks.size() / kBlock; ++b) {
            auto* block = const_cast<gsm_byte*>(&blocks[b * kBlock]);
            gsm_decode(handle_, block, &samples[b * kBlockSamples]);
            gsm_decode(handle_, block + 33, &samples[b * kBlockSamples + 160]);
        }
        return samples;
    }

private:
    gsm handle_;
};

std::vector<int16_t> Decode(CGsmDecoder& decoder, const std::vector<uint8_t>& blocks, size_t first = 0) {
    std::vector<int16_t> samples((blocks.size() / kBlock - first) * kBlockSamples);
    for (size_t b = first; b < blocks.size() / kBlock; ++b) {
        decoder.DecodeBlock(&blocks[b * kBlock], &samples[(b - first) * kBlockSamples]);
    }
    return samples;
}

// The first differing sample, or -1.
long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

// The speech sample coded by libgsm's encoder in the WAV #49 packing.
std::vector<uint8_t> SpeechCodedByLibgsm() {
    const std::vector<int16_t> pcm =
        zv::test::Samples16(zv::test::ReadFixture("../../tools/sample/speech_8k.raw"));
    gsm handle = gsm_create();
    int wav49 = 1;
    gsm_option(handle, GSM_OPT_WAV49, &wav49);
    const size_t blocks = pcm.size() / kBlockSamples;
    std::vector<uint8_t> data(blocks * kBlock);
    std::vector<int16_t> frame(pcm);
    for (size_t b = 0; b < blocks; ++b) {
        gsm_encode(handle, &frame[b * kBlockSamples], &data[b * kBlock]);
        gsm_encode(handle, &frame[b * kBlockSamples + 160], &data[b * kBlock + 32]);
    }
    gsm_destroy(handle);
    return data;
}

std::vector<uint8_t> FixtureBlocks(const std::string& name) {
    std::vector<uint8_t> data = zv::test::ReadWavFixture("acm/" + name + ".wav").data;
    data.resize(data.size() / kBlock * kBlock);
    return data;
}

uint32_t Seed() {
    const char* chosen = std::getenv("ZV_SEED");
    return chosen != nullptr ? static_cast<uint32_t>(std::strtoul(chosen, nullptr, 10)) : std::random_device{}();
}

std::vector<uint8_t> RandomBlocks(std::mt19937& random, size_t blocks) {
    std::vector<uint8_t> data(blocks * kBlock);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return data;
}

struct Speech {
    const char* name;
    std::vector<uint8_t> (*blocks)();
};

void PrintTo(const Speech& s, std::ostream* os) { *os << s.name; }

class GsmSpeech : public testing::TestWithParam<Speech> {};

TEST_P(GsmSpeech, DecodesAsLibgsm) {
    const std::vector<uint8_t> blocks = GetParam().blocks();
    ASSERT_GE(blocks.size(), 20 * kBlock);
    CGsmDecoder ours;
    Libgsm reference;
    EXPECT_EQ(FirstDifference(Decode(ours, blocks), reference.Decode(blocks)), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Coders, GsmSpeech,
    testing::Values(Speech{"sox", [] { return FixtureBlocks("gsm_sox_mono"); }},
                    Speech{"ffmpeg_libgsm_ms", [] { return FixtureBlocks("gsm_ffmpeg_mono"); }},
                    Speech{"hostile", [] { return FixtureBlocks("gsm_hostile_mono"); }},
                    Speech{"libgsm", SpeechCodedByLibgsm}),
    [](const testing::TestParamInfo<Speech>& info) { return std::string(info.param.name); });

// Random bytes reach every value of every field: lags outside 40 ... 120,
// every grid position, amplitude and pulse, saturating filters. Speech
// blocks between them bring the filters back from their limits.
TEST(GsmDecoder, DecodesRandomBlocksAsLibgsm) {
    const uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (ZV_SEED repeats it)");
    std::mt19937 random(seed);
    const std::vector<uint8_t> speech = SpeechCodedByLibgsm();
    std::vector<uint8_t> blocks;
    for (int run = 0; run < 20; ++run) {
        const std::vector<uint8_t> noise = RandomBlocks(random, 100);
        blocks.insert(blocks.end(), noise.begin(), noise.end());
        const size_t from = random() % (speech.size() / kBlock - 10) * kBlock;
        blocks.insert(blocks.end(), speech.begin() + static_cast<long>(from), speech.begin() + static_cast<long>(from + 10 * kBlock));
    }
    CGsmDecoder ours;
    Libgsm reference;
    const long at = FirstDifference(Decode(ours, blocks), reference.Decode(blocks));
    EXPECT_EQ(at, -1) << "block " << at / static_cast<long>(kBlockSamples);
}

// A copy taken anywhere decodes the rest as the original goes on to; a
// reset decoder starts as a new one.
TEST(GsmDecoder, ACopyIsACheckpoint) {
    const std::vector<uint8_t> blocks = FixtureBlocks("gsm_sox_mono");
    CGsmDecoder straight;
    const std::vector<int16_t> whole = Decode(straight, blocks);
    const size_t count = blocks.size() / kBlock;
    for (size_t at : {size_t{1}, size_t{17}, count / 2, count - 1}) {
        CGsmDecoder reader;
        std::vector<int16_t> head(at * kBlockSamples);
        for (size_t b = 0; b < at; ++b) reader.DecodeBlock(&blocks[b * kBlock], &head[b * kBlockSamples]);
        CGsmDecoder checkpoint = reader;
        std::mt19937 random(static_cast<uint32_t>(at));
        Decode(reader, RandomBlocks(random, 5));  // the reader moves on
        reader = checkpoint;
        const std::vector<int16_t> tail = Decode(reader, blocks, at);
        EXPECT_EQ(FirstDifference(tail, std::vector<int16_t>(whole.begin() + static_cast<long>(at * kBlockSamples), whole.end())), -1)
            << "checkpoint at block " << at;
    }
    CGsmDecoder used;
    Decode(used, blocks);
    used.Reset();
    EXPECT_EQ(Decode(used, blocks), whole);
}

}  // namespace
