// The MPEG audio file reader on a named pipe, a stream whose length and
// positions are unknown (POSIX named pipes).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>

#include "file/mpa_file.h"
#include "mpa_test_support.h"
#include "riff_builder.h"
#include "test_support.h"

namespace zv::test {
namespace {

using file::CMpaFile;

TEST(MpaFile, StreamWithoutLengthHasNoDurationAndNoSeeks) {
    const std::string path = std::string(::testing::TempDir()) + "zv_mpa_fifo";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::vector<uint8_t> bytes = ReadFixture("mpa/l3_8k_mono.mp3");
    std::thread writer([&] {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) return;
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    });
    CMpaFile reader;
    const bool opened = reader.Open(Utf16(path).c_str(), 1, 8000, 16);
    std::vector<uint8_t> pcm;
    if (opened) pcm = ReadAll(reader, 4096);
    writer.join();
    std::remove(path.c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(reader.Duration(), -1);
    EXPECT_FALSE(reader.SeekToTime(0));
    EXPECT_FALSE(pcm.empty());
}

}  // namespace
}  // namespace zv::test
