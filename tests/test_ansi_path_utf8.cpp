// KtAudioOpenA on Linux, whose file names are UTF-8: the ANSI path is
// taken as UTF-8 and an invalid sequence is refused.
#include <gtest/gtest.h>

#include <string>

#include "wav_reader_support.h"
#include "zidovave/zidovave.h"

namespace zv::test {
namespace {

TEST(AnsiPath, IsUtf8) {
    const std::string path = WriteTemp("r\xC3\xA9union \xE2\x82\xAC.wav", WaveFile(PcmFormat(8000, 1, 16), Bytes(1600, 0x11)));
    void* reader = nullptr;
    ASSERT_EQ(KtAudioOpenA(path.c_str(), 1, 8000, 16, &reader), 1);
    EXPECT_EQ(KtAudioGetDuration(reader), 100);
    KtAudioClose(reader);
    const std::string invalid = TempDir() + "/r\xC3(union.wav";
    EXPECT_EQ(KtAudioOpenA(invalid.c_str(), 1, 8000, 16, &reader), 0);
}

}  // namespace
}  // namespace zv::test
