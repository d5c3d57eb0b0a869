// Opens a recording through the installed ZidOvave library, decodes it to
// 8000 Hz 16-bit mono PCM and writes the samples to a raw file.
//   decode_recording IN.wav OUT.raw
#include <zidovave/zidovave.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.wav OUT.raw\n", argv[0]);
        return 2;
    }
    void* reader = nullptr;
    if (KtAudioOpenA(argv[1], 1, 8000, 16, &reader) != 1) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        KtAudioClose(reader);
        return 1;
    }
    std::vector<uint8_t> buffer(16000);
    uint32_t bytes = 0, total = 0;
    while (KtAudioReadData(reader, buffer.data(), static_cast<uint32_t>(buffer.size()), &bytes) == 1 && bytes > 0) {
        std::fwrite(buffer.data(), 1, bytes, out);
        total += bytes;
    }
    std::printf("%s: %d ms, %u bytes of PCM\n", argv[1], KtAudioGetDuration(reader), total);
    KtAudioClose(reader);
    return std::fclose(out) == 0 ? 0 : 1;
}
