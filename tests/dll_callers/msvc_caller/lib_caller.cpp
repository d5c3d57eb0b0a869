// A program with MSVC's ABI linked against the import library ZidOvave.lib,
// as an MSVC project links it: the exports are bound by the loader, the four
// C++ ones through their decorated names. Exit status 0 when every check
// held, else the number of the first that failed.
#include "orn_interfaces.h"
#include "system_calls.h"

extern "C" {
IOrnAudio* OrnAudioCreate2(AudioCodecType type, unsigned long version);
int KtAudioOpenA(const char* path, unsigned short channels, unsigned long rate, unsigned short bits, void** reader);
int KtDenoiseOpenEx(unsigned long rate, unsigned long bits, unsigned long extra);
int KtDenoiseClose(int channel);
}

namespace {

unsigned Checks() {
    // A reset engine codes four samples of 1000 at 32 kbit/s as 7, 7, 7, 7.
    IOrnG72X* engine = G72X_Create(33536);
    if (engine == nullptr || !engine->Init(4)) return 1;
    const short samples[4] = {1000, 1000, 1000, 1000};
    unsigned char codes[2] = {0, 0};
    if (engine->EncodeBuffer(samples, 4, codes) != 2 || codes[0] != 0x77 || codes[1] != 0x77) return 2;
    if (G72X_Release(engine, 33536) != 1) return 3;
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_G726, 33792);
    if (codec == nullptr) return 4;
    unsigned long bytes = 0;
    if (codec->GetDstSize(100, &bytes) != 0) return 5;  // not open yet
    if (OrnAudioRelease(codec, AUDIO_CODEC_G726, 33792) != 1) return 6;
    if (OrnAudioCreate2(AudioCodecType(7), 33792) != nullptr) return 7;
    void* reader = nullptr;
    if (KtAudioOpenA("", 1, 8000, 16, &reader) != 0 || reader != nullptr) return 8;
    const int channel = KtDenoiseOpenEx(16000, 16, 0);
    if (channel < 0 || channel > 63 || KtDenoiseClose(channel) != 1) return 9;
    return 0;
}

}  // namespace

extern "C" void __cdecl mainCRTStartup() { ExitProcess(Checks()); }
