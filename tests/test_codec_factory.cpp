// Version and type checks of the codec factory exports.
#include <gtest/gtest.h>

#include "zidovave/zidovave.h"

namespace {

TEST(CodecFactory, WrongVersionOrTypeCreatesNothing) {
    EXPECT_EQ(OrnAudioCreate(static_cast<AudioCodecType>(7), ORN_AUDIO_VERSION), nullptr);
    EXPECT_EQ(OrnAudioCreate(static_cast<AudioCodecType>(-1), ORN_AUDIO_VERSION), nullptr);
    EXPECT_EQ(OrnAudioCreate(AUDIO_CODEC_PCM, ORN_AUDIO_VERSION + 1), nullptr);
    EXPECT_EQ(OrnAudioCreate2(AUDIO_CODEC_MS_ADPCM, 0), nullptr);
}

TEST(CodecFactory, ReleaseChecksVersionThenType) {
    // Wrong version: 1, nothing released (a null codec shows no difference).
    EXPECT_EQ(OrnAudioRelease(nullptr, static_cast<AudioCodecType>(9), ORN_AUDIO_VERSION + 1), 1);
    // Type outside 0..6: 0.
    EXPECT_EQ(OrnAudioRelease(nullptr, static_cast<AudioCodecType>(7), ORN_AUDIO_VERSION), 0);
    EXPECT_EQ(OrnAudioRelease2(nullptr, static_cast<AudioCodecType>(-1), ORN_AUDIO_VERSION), 0);
    // A null codec of a valid type: 1.
    for (int type = 0; type <= 6; ++type) {
        EXPECT_EQ(OrnAudioRelease(nullptr, static_cast<AudioCodecType>(type), ORN_AUDIO_VERSION), 1) << type;
    }
}

}  // namespace
