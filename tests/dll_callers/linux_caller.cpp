// The calls of the MSVC-ABI caller of ZidOvave.dll, made on the Linux
// library through its header, writing the same output files; the two
// folders must match byte for byte.
//
//   linux_caller OUTDIR G726_WAV AAC_WAV MPEG_FILE G726_WAV_AGAIN
#include <cstdio>
#include <memory>
#include <string>

#include "zidovave/zidovave.h"
// The calls use the header's records and interfaces.
#include "export_calls.h"

namespace {

// Each member is a pointer whose default value is the linked library function of the same name, so
// Exports{} comes fully bound, with no lookup at run time. decltype takes the types from the
// header, so a changed signature carries over here. The leading :: is needed because the bare name
// would find the member inside the struct.
struct Exports {
    decltype(&::OrnAudioCreate) OrnAudioCreate = ::OrnAudioCreate;
    decltype(&::OrnAudioRelease) OrnAudioRelease = ::OrnAudioRelease;
    decltype(&::G72X_Create) G72X_Create = ::G72X_Create;
    decltype(&::G72X_Release) G72X_Release = ::G72X_Release;
    decltype(&::OrnAudioCreate2) OrnAudioCreate2 = ::OrnAudioCreate2;
    decltype(&::OrnAudioRelease2) OrnAudioRelease2 = ::OrnAudioRelease2;
    decltype(&::KtAudioOpenA) KtAudioOpenA = ::KtAudioOpenA;
    decltype(&::KtAudioOpenW) KtAudioOpenW = ::KtAudioOpenW;
    decltype(&::KtAudioClose) KtAudioClose = ::KtAudioClose;
    decltype(&::KtAudioGetDuration) KtAudioGetDuration = ::KtAudioGetDuration;
    decltype(&::KtAudioGetTime) KtAudioGetTime = ::KtAudioGetTime;
    decltype(&::KtAudioSeekToTime) KtAudioSeekToTime = ::KtAudioSeekToTime;
    decltype(&::KtAudioReadData) KtAudioReadData = ::KtAudioReadData;
    decltype(&::KtAudioGetFileStartTime) KtAudioGetFileStartTime = ::KtAudioGetFileStartTime;
    decltype(&::KtAudioGetKTTZInfo) KtAudioGetKTTZInfo = ::KtAudioGetKTTZInfo;
    decltype(&::KtAudioGetRawDataFormat) KtAudioGetRawDataFormat = ::KtAudioGetRawDataFormat;
    decltype(&::KtAudioGetRawData) KtAudioGetRawData = ::KtAudioGetRawData;
    decltype(&::KtAudioDecRawDataOpen) KtAudioDecRawDataOpen = ::KtAudioDecRawDataOpen;
    decltype(&::KtAudioSrcSizeToDstSize) KtAudioSrcSizeToDstSize = ::KtAudioSrcSizeToDstSize;
    decltype(&::KtAudioDecRawData) KtAudioDecRawData = ::KtAudioDecRawData;
    decltype(&::KtAudioDecRawDataClose) KtAudioDecRawDataClose = ::KtAudioDecRawDataClose;
    decltype(&::KtDenoiseOpen) KtDenoiseOpen = ::KtDenoiseOpen;
    decltype(&::KtDenoiseOpenEx) KtDenoiseOpenEx = ::KtDenoiseOpenEx;
    decltype(&::KtDenoiseProcess) KtDenoiseProcess = ::KtDenoiseProcess;
    decltype(&::KtDenoiseClose) KtDenoiseClose = ::KtDenoiseClose;
};

struct FolderSink {
    std::string folder;
    std::FILE* file = nullptr;
    // Sticky: a failed open, write or close sets it and nothing clears it, so main can test it
    // once at the end.
    bool failed = false;
};

void BeginFile(void* context, const char* name) {
    FolderSink& sink = *static_cast<FolderSink*>(context);
    // The result of fclose counts because buffered bytes may reach the disk only here, after every
    // fwrite has reported success.
    if (sink.file != nullptr) sink.failed |= std::fclose(sink.file) != 0;
    sink.file = std::fopen((sink.folder + "/" + name).c_str(), "wb");
    sink.failed |= sink.file == nullptr;
}

void WriteBytes(void* context, const void* data, uint32_t bytes) {
    FolderSink& sink = *static_cast<FolderSink*>(context);
    // After a failed open the null test keeps fwrite away from the missing file, and the calls run
    // on with the failure recorded.
    if (sink.file == nullptr || (bytes > 0 && std::fwrite(data, 1, bytes, sink.file) != bytes)) sink.failed = true;
}

// The test's file names are ASCII; anything else is refused.
bool AsciiToUtf16(const char* text, std::u16string* out) {
    for (const char* p = text; *p != 0; ++p) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass a plain comparison
        // with 0x7F, hence the cast.
        if (static_cast<unsigned char>(*p) > 0x7F) return false;
        out->push_back(static_cast<char16_t>(*p));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: linux_caller OUTDIR G726_WAV AAC_WAV MPEG_FILE G726_WAV_AGAIN\n");
        return 2;
    }
    std::u16string wide[3];
    // Only argv[2] to argv[4] are widened; argv[5] goes to CallAll as the narrow string it is.
    for (int i = 0; i < 3; ++i) {
        if (!AsciiToUtf16(argv[2 + i], &wide[i])) {
            std::fprintf(stderr, "linux_caller: %s is not an ASCII name\n", argv[2 + i]);
            return 2;
        }
    }
    // These pointers borrow from the strings in wide, which must stay unchanged until CallAll
    // returns.
    const char16_t* const paths[3] = {wide[0].c_str(), wide[1].c_str(), wide[2].c_str()};
    auto buffers = std::make_unique<export_calls::Buffers>();
    FolderSink folder;
    folder.folder = argv[1];
    const export_calls::Sink sink = {&folder, BeginFile, WriteBytes};
    // The length type is uint32_t because unsigned long is 64 bits wide on 64-bit Linux, unlike in
    // the MSVC caller.
    export_calls::CallAll<Exports, uint32_t>(Exports{}, *buffers, paths, argv[5], sink);
    // No further BeginFile closes the last file, so it is closed here, before failed is read.
    if (folder.file != nullptr) folder.failed |= std::fclose(folder.file) != 0;
    if (folder.failed) {
        std::fprintf(stderr, "linux_caller: cannot write into %s\n", argv[1]);
        return 2;
    }
    return 0;
}
