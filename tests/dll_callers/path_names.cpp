// Recordings under names beyond ASCII, opened through ZidOvave.dll: an ANSI
// name with "é" (in the ANSI code page) by KtAudioOpenA, and UTF-16 names in
// Latin, Cyrillic and CJK characters by KtAudioOpenW. Each copy of the
// recording must read as the recording under its ASCII name reads.
//
//   path_names WORK_FOLDER RECORDING     (Windows paths)
//
// Exit status 0 when every name opened and read the same; 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zidovave/zidovave.h"

namespace {

constexpr uint32_t kPiece = 4096;

// The names the copies get in the work folder.
const wchar_t* const kNames[] = {
    L"caf\u00e9 recording.wav",               // Latin: in Windows-1252 and every Western code page
    L"\u0417\u0430\u043f\u0438\u0441\u044c.wav",  // Cyrillic: "Запись"
    L"\u9332\u97f3 \u901a\u8a71.wav",          // CJK: "録音 通話"
};

std::vector<uint8_t> ReadAll(void* reader) {
    std::vector<uint8_t> pcm;
    uint8_t piece[kPiece];
    uint32_t got = 0;
    while (KtAudioReadData(reader, piece, kPiece, &got) == 1 && got > 0) pcm.insert(pcm.end(), piece, piece + got);
    KtAudioClose(reader);
    return pcm;
}

bool Copy(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// The name in the ANSI code page, when every character has a code there.
bool ToAnsi(const std::wstring& wide, std::string* ansi) {
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    ansi->resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &(*ansi)[0], n, nullptr, &lossy);
    ansi->resize(static_cast<size_t>(n - 1));
    return !lossy;
}

// For the report: the name in UTF-8.
std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::wstring Widen(const char* text) {
    std::wstring out;
    for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: path_names WORK_FOLDER RECORDING\n");
        return 2;
    }
    const std::wstring folder = Widen(argv[1]);
    const std::wstring recording = Widen(argv[2]);
    void* reader = nullptr;
    if (KtAudioOpenW(recording.c_str(), 1, 8000, 16, &reader) != 1) {
        std::fprintf(stderr, "path_names: %s does not open\n", argv[2]);
        return 2;
    }
    const std::vector<uint8_t> expected = ReadAll(reader);
    std::printf("ANSI code page %u; %zu bytes of PCM under the ASCII name\n", GetACP(), expected.size());
    int failures = 0;
    const auto check = [&](const char* how, const std::wstring& name, int32_t opened) {
        const bool same = opened == 1 && ReadAll(reader) == expected;
        std::printf("%s: %s by %s\n", same ? "ok" : "FAILED", Utf8(name).c_str(), how);
        failures += same ? 0 : 1;
    };
    for (const wchar_t* name : kNames) {
        const std::wstring path = folder + L"\\" + name;
        if (!Copy(recording, path)) {
            std::printf("FAILED: cannot make %s\n", Utf8(name).c_str());
            ++failures;
            continue;
        }
        reader = nullptr;
        const int32_t opened = KtAudioOpenW(path.c_str(), 1, 8000, 16, &reader);
        check("KtAudioOpenW", name, opened);
    }
    // The Latin name again, in the ANSI code page.
    std::string ansi;
    const std::wstring latin = folder + L"\\" + kNames[0];
    if (!ToAnsi(latin, &ansi)) {
        std::printf("FAILED: the ANSI code page %u has no code for a character of %s\n", GetACP(),
                    Utf8(kNames[0]).c_str());
        ++failures;
    } else {
        reader = nullptr;
        const int32_t opened = KtAudioOpenA(ansi.c_str(), 1, 8000, 16, &reader);
        check("KtAudioOpenA", kNames[0], opened);
    }
    return failures == 0 ? 0 : 1;
}
