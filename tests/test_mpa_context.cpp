// The MPEG audio decoding context: decoding against mpg123, durations,
// seeking, ID3v2 and "Xing" handling, statuses, hostile streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "mpa_test_support.h"
#include "test_support.h"

namespace zv::test {
namespace {

using namespace zv::file;

struct Stream {
    const char* name;  // tests/fixtures/mpa/<name>.mp3 or .mp2 and <name>.ref.s16
    const char* extension;
    int32_t rate;
    int32_t channels;
    int32_t samplesPerFrame;
};

constexpr Stream kStreams[] = {
    {"l3_cbr_44k_stereo", "mp3", 44100, 2, 1152},  // MPEG-1 layer III, CBR, "Info" frame
    {"l3_vbr_44k_stereo", "mp3", 44100, 2, 1152},  // MPEG-1 layer III, VBR, "Xing" frame with table
    {"l3_22k_mono", "mp3", 22050, 1, 576},         // MPEG-2 layer III
    {"l3_8k_mono", "mp3", 8000, 1, 576},           // MPEG-2.5 layer III
    {"l2_44k_stereo", "mp2", 44100, 2, 1152},      // MPEG-1 layer II
    {"l2_24k_mono", "mp2", 24000, 1, 1152},        // MPEG-2 layer II
};

std::string StreamFile(const Stream& s) { return std::string("mpa/") + s.name + "." + s.extension; }
std::vector<int16_t> Reference(const Stream& s) { return Samples16(ReadFixture(std::string("mpa/") + s.name + ".ref.s16")); }

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class MpaStream : public ::testing::TestWithParam<Stream> {};

// Largest difference of two sample runs of one length.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST_P(MpaStream, DecodesAsMpg123WithoutGaplessTrimming) {
    const Stream& s = GetParam();
    const std::vector<int16_t> reference = Reference(s);
    ASSERT_FALSE(reference.empty());
    // From the file, in pieces of an odd size, and from memory in one piece per call.
    CMpaContext* context = nullptr;
    ASSERT_EQ(MpaOpenFileW(&context, Utf16(FixturePath(StreamFile(s))).c_str(), 1), MPA_OK);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 1001, &status);
    EXPECT_EQ(status, MPA_END);
    MpaOutputFormat format;
    ASSERT_EQ(MpaGetOutputFormat(context, &format), MPA_OK);
    EXPECT_EQ(format.sampleType, 0);
    EXPECT_EQ(format.samplesPerSec, s.rate);
    EXPECT_EQ(format.channels, s.channels);
    MpaClose(context);
    ASSERT_EQ(decoded.size(), reference.size());
    EXPECT_LE(MaxDifference(decoded, reference), 1);

    MemoryInput input(ReadFixture(StreamFile(s)));
    context = OpenMemory(&input);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(DecodeAll(context, 1 << 20, &status), decoded);
    MpaClose(context);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpaStream, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
