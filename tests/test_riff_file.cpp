// Positioned reads of the RIFF file reader through its own buffer: any mix
// of seeks and read sizes gives the file's bytes, up to its end.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/riff_file.h"
#include "riff_builder.h"

namespace zv::test {
namespace {

constexpr int64_t kFileBytes = 200000;  // about three buffers

struct Step {
    int64_t seek;  // -1: read on from where the last read ended
    int64_t count;
};

Bytes Pattern() {
    Bytes out(kFileBytes);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
    return out;
}

// Reads within the buffer, across its end, back into it, straight past it
// (a read of a buffer's size or more), and over the end of the file.
TEST(RiffFile, ReadsGiveTheFileBytesWhateverTheSeeksAndSizes) {
    const Bytes file = Pattern();
    platform::RiffFile riff;
    ASSERT_TRUE(riff.Open(Utf16(WriteTemp("riff_reads.bin", file)).c_str()));
    EXPECT_EQ(riff.Size(), kFileBytes);
    const Step steps[] = {{0, 12},      {-1, 100},    {65530, 10},  {20, 8},      {-1, 70000},  {65536, 1},
                          {1000, 65536}, {-1, 3},     {199990, 100}, {150000, 4}, {kFileBytes, 4}, {5, 0},
                          {0, kFileBytes}, {-1, 10}};
    int64_t at = 0;
    for (const Step& step : steps) {
        if (step.seek >= 0) {
            ASSERT_EQ(riff.Seek(step.seek), step.seek);
            at = step.seek;
        }
        Bytes got(static_cast<size_t>(step.count));
        const int64_t n = riff.Read(got.data(), step.count);
        const int64_t expected = std::clamp<int64_t>(kFileBytes - at, 0, step.count);
        ASSERT_EQ(n, expected) << "at " << at << ", " << step.count << " bytes";
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, file.begin() + at)) << "at " << at;
        at += n;
        EXPECT_EQ(riff.Tell(), at);
    }
    EXPECT_EQ(riff.Seek(-1), -1);
}

}  // namespace
}  // namespace zv::test
