// MPEG audio files as they come from the field (tagged, damaged, without a
// VBR header, a frame or two long), made by public tools and byte edits
// (tests/fixtures/mpa/README.md): each opens or fails as it should, its
// duration is within one frame of its audio, and its samples are those of
// mpg123 without gapless trimming, from a seekable (indexed) input and from
// one that cannot seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "mpa_test_support.h"
#include "test_support.h"

namespace zv::test {
namespace {

using namespace zv::file;

struct FieldFile {
    const char* file;       // in tests/fixtures/mpa/
    const char* reference;  // mpg123's samples, nullptr: must not open
    int32_t rate;
    int32_t channels;
    int32_t samplesPerFrame;
    // Ends in a tag that only an input that seeks finds (a stream takes its
    // bytes for junk behind the last frame).
    bool tagAtEnd = false;
};

constexpr FieldFile kFiles[] = {
    {"tag_utf16.mp3", "tag_utf16.ref.s16", 44100, 2, 1152},
    {"tags_two.mp3", "tags_two.ref.s16", 44100, 2, 1152},
    {"tags_three.mp3", "tags_three.ref.s16", 44100, 2, 1152},
    {"tag_between.mp2", "tag_between.ref.s16", 44100, 2, 1152},
    {"tags_at_end.mp3", "tags_at_end.ref.s16", 44100, 2, 1152},
    {"l3_vbr_no_header.mp3", "l3_vbr_no_header.ref.s16", 44100, 2, 1152},
    {"l3_vbri.mp3", "l3_vbri.ref.s16", 44100, 2, 1152},
    {"l3_vbr_cut.mp3", "l3_vbr_cut.ref.s16", 44100, 2, 1152},
    {"l2_junk.mp2", "l2_junk.ref.s16", 44100, 2, 1152},
    {"l3_8k_one_frame.mp3", "l3_8k_one_frame.ref.s16", 8000, 1, 576},
    {"l3_8k_two_frames.mp3", "l3_8k_two_frames.ref.s16", 8000, 1, 576},
    {"l3_8k_frame_cut.mp3", "l3_8k_frame_cut.ref.s16", 8000, 1, 576},
    {"l3_8k_two_frames_cut.mp3", "l3_8k_two_frames_cut.ref.s16", 8000, 1, 576},
    {"l2_44k_frame_cut.mp2", "l2_44k_frame_cut.ref.s16", 44100, 2, 1152},
    {"l3_8k_one_frame_tag.mp3", "l3_8k_one_frame_tag.ref.s16", 8000, 1, 576, true},
    {"l3_8k_two_frames_tag.mp3", "l3_8k_two_frames_tag.ref.s16", 8000, 1, 576, true},
    {"pcm24.wav", nullptr, 0, 0, 0},
};

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class MpaFieldFile : public ::testing::TestWithParam<FieldFile> {};

TEST_P(MpaFieldFile, OpensAsItShouldWithTheDurationAndSamplesOfMpg123) {
    const FieldFile& f = GetParam();
    const std::string name = std::string("mpa/") + f.file;
    CMpaContext* context = nullptr;
    ASSERT_EQ(MpaOpenFileW(&context, Utf16(FixturePath(name)).c_str(), 1), MPA_OK);
    int32_t duration = 0;
    const int32_t started = MpaGetDuration(context, &duration);
    if (f.reference == nullptr) {
        EXPECT_EQ(started, MPA_ERR_STREAM);
        MpaClose(context);
        return;
    }
    ASSERT_EQ(started, MPA_OK);
    int32_t status = 0;
    const std::vector<int16_t> decoded = DecodeAll(context, 4096, &status);
    MpaClose(context);
    EXPECT_EQ(status, MPA_END);
    const std::vector<int16_t> reference = Samples16(ReadFixture(std::string("mpa/") + f.reference));
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(decoded.size(), reference.size());
    EXPECT_LE(MaxDifference(decoded, reference), 1);
    const double decodedMs = static_cast<double>(decoded.size() / static_cast<size_t>(f.channels)) * 1000 / f.rate;
    EXPECT_NEAR(duration, decodedMs, f.samplesPerFrame * 1000.0 / f.rate);

    // The same samples from an input that cannot seek.
    if (f.tagAtEnd) return;
    MemoryInput input(ReadFixture(name));
    context = OpenMemory(&input, {false, false});
    const std::vector<int16_t> streamed = DecodeAll(context, 4096, &status);
    MpaClose(context);
    EXPECT_EQ(streamed.size(), reference.size());
    EXPECT_LE(MaxDifference(streamed, reference), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpaFieldFile, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FieldFile>& info) {
                             std::string name = info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

}  // namespace
}  // namespace zv::test
