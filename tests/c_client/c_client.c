/* A C caller of the shared library: includes the public header as C, links
 * against libzidovave.so and uses the plain-named exports. Prints what fails
 * and exits non-zero. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "zidovave/zidovave.h"

static int failures = 0;

static void Check(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

/* The records as the C compiler lays them out, against the library's ABI. */
static void CheckLayouts(void) {
    Check(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
    Check(offsetof(WAVEFORMATEX, cbSize) == 16, "cbSize at byte 16");
    Check(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME is 16 bytes");
    Check(offsetof(ACMSTREAMHEADER, pbDst) == 4 * sizeof(uint32_t) + 3 * sizeof(void*),
          "pbDst after the source fields");
    Check(sizeof(ACMSTREAMHEADER) == 16 * sizeof(uint32_t) + 5 * sizeof(void*), "ACMSTREAMHEADER size");
}

static void CheckCodecFactory(void) {
    for (AudioCodecType type = 0; type <= 6; ++type) {
        IOrnAudio* codec = OrnAudioCreate2(type, ORN_AUDIO_VERSION);
        Check(codec != NULL, "a codec of each type 0..6");
        Check(OrnAudioRelease2(codec, type, ORN_AUDIO_VERSION) == 1, "release of each type");
    }
    Check(OrnAudioCreate2(0, ORN_AUDIO_VERSION + 1) == NULL, "no codec for a wrong version");
    Check(OrnAudioCreate2(7, ORN_AUDIO_VERSION) == NULL, "no codec for type 7");
    Check(OrnAudioRelease2(NULL, 7, ORN_AUDIO_VERSION) == 0, "release refuses type 7");
}

/* One second of a 16-bit 16000 Hz tone through a denoise channel. */
static void CheckDenoise(void) {
    enum { kSamples = 16000 };
    static int16_t samples[kSamples];
    static int16_t cleaned[kSamples];
    for (int i = 0; i < kSamples; ++i) samples[i] = (int16_t)((i % 40 < 20 ? 1 : -1) * 4000);
    const int32_t channel = KtDenoiseOpenEx(16000, 16, 0);
    Check(channel >= 0 && channel < 64, "a denoise channel");
    const int32_t asked = KtDenoiseProcess(channel, NULL, sizeof(samples), NULL);
    const int32_t done = KtDenoiseProcess(channel, (const uint8_t*)samples, sizeof(samples), (uint8_t*)cleaned);
    Check(asked > 0 && asked <= (int32_t)sizeof(samples), "the size question answers whole frames");
    Check(done == asked, "the call processes what the size question said");
    Check(KtDenoiseClose(channel) == 1, "the channel closes");
    Check(KtDenoiseProcess(channel, (const uint8_t*)samples, sizeof(samples), (uint8_t*)cleaned) == 0,
          "a closed channel processes nothing");
}

/* A tenth of a second of A-law silence (0xD5, the code of +8) decoded to
 * 16-bit PCM through the raw-data decoder; the readers refuse a missing file
 * by either path type. */
static void CheckRecordings(void) {
    enum { kBytes = 800 };
    static uint8_t alaw[kBytes];
    static int16_t pcm[4 * kBytes];
    for (int i = 0; i < kBytes; ++i) alaw[i] = 0xD5;
    WAVEFORMATEX source = {6, 1, 8000, 8000, 1, 8, 0};
    void* decoder = NULL;
    Check(KtAudioDecRawDataOpen(&source, 1, 8000, 16, &decoder) == 1 && decoder != NULL, "an A-law decoder");
    Check(KtAudioSrcSizeToDstSize(decoder, kBytes) >= 2 * kBytes, "room for the decoded samples");
    uint32_t srcUsed = 0, dstUsed = 0;
    Check(KtAudioDecRawData(decoder, alaw, kBytes, &srcUsed, (uint8_t*)pcm, sizeof(pcm), &dstUsed) == 1,
          "A-law decodes");
    Check(srcUsed == kBytes && dstUsed > 0 && dstUsed <= 2 * kBytes && dstUsed % 2 == 0, "whole samples out");
    int silent = 1;
    for (uint32_t i = 0; i < dstUsed / 2; ++i) silent = silent && pcm[i] == 8;
    Check(silent, "0xD5 is +8");
    Check(KtAudioDecRawDataClose(decoder) == 1, "the decoder closes");

    void* reader = NULL;
    static const ZvWideChar kMissing[] = {'/', 'n', 'o', '/', 's', 'u', 'c', 'h', '.', 'w', 'a', 'v', 0};
    Check(KtAudioOpenA("/no/such.wav", 1, 8000, 16, &reader) == 0, "no reader for a missing file");
    Check(KtAudioOpenW(kMissing, 1, 8000, 16, &reader) == 0, "no reader for a missing UTF-16 path");
}

int main(void) {
    CheckLayouts();
    CheckCodecFactory();
    CheckDenoise();
    CheckRecordings();
    if (failures == 0) printf("C client: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
