// A caller of ZidOvave.dll as the platform's own C++ compiler builds one
// (MSVC's ABI, no C runtime): loads the library, binds its 25 exports by
// name, calls them and the two interfaces, and writes what they return into
// files of an output folder.
//
//   msvc_caller OUTDIR G726_WAV AAC_WAV MPEG_FILE ANSI_G726_WAV
//
// OUTDIR and the three recordings are Windows paths; the last is the G.726
// recording's name again, given to KtAudioOpenA in the ANSI code page.
// Exit status 0 when everything bound and ran; 2 on a usage or set-up fault.
#include "decorated_names.h"
#include "orn_interfaces.h"

#include "../export_calls.h"

#include "system_calls.h"

namespace {

constexpr unsigned long kGenericWrite = 0x40000000;
constexpr unsigned long kCreateAlways = 2;
// As a 32-bit unsigned value this is 0xFFFFFFF4, the form in which GetStdHandle takes its negative
// selectors.
constexpr unsigned long kStdError = static_cast<unsigned long>(-12);
constexpr unsigned kAnsiCodePage = 0;  // CP_ACP
// Declared const because a reinterpret_cast is not allowed in a constexpr initializer.
HANDLE const kInvalidHandle = reinterpret_cast<HANDLE>(-1);
constexpr int kMaxArguments = 8;
constexpr int kPathRoom = 1024;

// The exports, typed as this caller's compiler sees them.
struct Exports {
    // The members have no initial values and hold garbage until BindAll has filled them. The
    // signatures are written by hand and Bind casts to them unchecked, so a wrong one compiles and
    // shows only when the call misbehaves.
    IOrnAudio* (*OrnAudioCreate)(AudioCodecType, unsigned long);
    int (*OrnAudioRelease)(IOrnAudio*, AudioCodecType, unsigned long);
    IOrnG72X* (*G72X_Create)(unsigned long);
    int (*G72X_Release)(IOrnG72X*, unsigned long);
    IOrnAudio* (*OrnAudioCreate2)(AudioCodecType, unsigned long);
    int (*OrnAudioRelease2)(IOrnAudio*, AudioCodecType, unsigned long);
    int (*KtAudioOpenA)(const char*, unsigned short, unsigned long, unsigned short, void**);
    int (*KtAudioOpenW)(const wchar_t*, unsigned short, unsigned long, unsigned short, void**);
    int (*KtAudioClose)(void*);
    int (*KtAudioGetDuration)(void*);
    unsigned long (*KtAudioGetTime)(void*);
    int (*KtAudioSeekToTime)(void*, long);
    int (*KtAudioReadData)(void*, unsigned char*, unsigned long, unsigned long*);
    int (*KtAudioGetFileStartTime)(void*, SYSTEMTIME*);
    int (*KtAudioGetKTTZInfo)(void*, unsigned char*);
    int (*KtAudioGetRawDataFormat)(void*, WAVEFORMATEX**, unsigned long*);
    int (*KtAudioGetRawData)(void*, unsigned char*, unsigned long, unsigned long*, unsigned long*);
    int (*KtAudioDecRawDataOpen)(const WAVEFORMATEX*, unsigned short, unsigned long, unsigned short, void**);
    unsigned long (*KtAudioSrcSizeToDstSize)(void*, unsigned long);
    int (*KtAudioDecRawData)(void*, const unsigned char*, unsigned long, unsigned long*, unsigned char*,
                             unsigned long, unsigned long*);
    int (*KtAudioDecRawDataClose)(void*);
    int (*KtDenoiseOpen)(unsigned long, unsigned long);
    int (*KtDenoiseOpenEx)(unsigned long, unsigned long, unsigned long);
    int (*KtDenoiseProcess)(int, const unsigned char*, unsigned long, unsigned char*);
    int (*KtDenoiseClose)(int);
};

unsigned Length(const char* text) {
    unsigned n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void Say(const char* text) {
    unsigned long written = 0;
    WriteFile(GetStdHandle(kStdError), text, Length(text), &written, nullptr);
}

// Callers rely on this not returning: they use the handle or pointer they have just tested without
// another branch. Handles still open are closed by the system when the process ends.
[[noreturn]] void Fail(const char* what, const char* detail) {
    Say("msvc_caller: ");
    Say(what);
    Say(detail);
    Say("\n");
    ExitProcess(2);
}

// Function is deduced from the member passed in, so the address is cast to exactly that member's
// type. The first missing name ends the program, so no null pointer is left in the table.
template <class Function>
void Bind(HANDLE dll, const char* name, Function& function) {
    FARPROC address = GetProcAddress(dll, name);
    if (address == nullptr) Fail("no export ", name);
    function = reinterpret_cast<Function>(address);
}

void BindAll(HANDLE dll, Exports& x) {
    Bind(dll, kOrnAudioCreateName, x.OrnAudioCreate);
    Bind(dll, kOrnAudioReleaseName, x.OrnAudioRelease);
    Bind(dll, kG72xCreateName, x.G72X_Create);
    Bind(dll, kG72xReleaseName, x.G72X_Release);
// The lookup string and the member come from the same token, so the two cannot drift apart. The
// four exports above need separate constants because their exported names are decorated.
#define ZV_BIND(name) Bind(dll, #name, x.name)
    ZV_BIND(OrnAudioCreate2);
    ZV_BIND(OrnAudioRelease2);
    ZV_BIND(KtAudioOpenA);
    ZV_BIND(KtAudioOpenW);
    ZV_BIND(KtAudioClose);
    ZV_BIND(KtAudioGetDuration);
    ZV_BIND(KtAudioGetTime);
    ZV_BIND(KtAudioSeekToTime);
    ZV_BIND(KtAudioReadData);
    ZV_BIND(KtAudioGetFileStartTime);
    ZV_BIND(KtAudioGetKTTZInfo);
    ZV_BIND(KtAudioGetRawDataFormat);
    ZV_BIND(KtAudioGetRawData);
    ZV_BIND(KtAudioDecRawDataOpen);
    ZV_BIND(KtAudioSrcSizeToDstSize);
    ZV_BIND(KtAudioDecRawData);
    ZV_BIND(KtAudioDecRawDataClose);
    ZV_BIND(KtDenoiseOpen);
    ZV_BIND(KtDenoiseOpenEx);
    ZV_BIND(KtDenoiseProcess);
    ZV_BIND(KtDenoiseClose);
#undef ZV_BIND
}

// The command line split at blanks, with quotes grouping; the arguments are
// written over the line itself.
int SplitArguments(wchar_t* line, wchar_t* (&arguments)[kMaxArguments]) {
    int count = 0;
    while (*line != 0) {
        while (*line == L' ' || *line == L'\t') ++line;
        if (*line == 0) break;
        wchar_t* out = line;
        // Arguments beyond the array are counted but not stored, so the result can exceed
        // kMaxArguments and the caller's exact comparison still rejects them.
        if (count < kMaxArguments) arguments[count] = out;
        ++count;
        bool quoted = false;
        // Blanks end an argument only outside quotes, and an unclosed quote runs to the end of the
        // line. For "a b" c the quotes are dropped and the results are a b and c. Since at most
        // one character is written for each one read, out never overtakes line.
        while (*line != 0 && (quoted || (*line != L' ' && *line != L'\t'))) {
            if (*line == L'"') {
                quoted = !quoted;
            } else {
                *out++ = *line;
            }
            ++line;
        }
        // The separator must be passed before the terminator is written: without quotes out equals
        // line here, and the zero would land on the character the outer loop tests next, ending
        // the split after one argument. At the end of the line the pointer stays on the final
        // zero, which stops that loop.
        if (*line != 0) ++line;
        *out = 0;
    }
    return count;
}

// Files of the output folder, one output after another.
struct FolderSink {
    const wchar_t* folder;
    // kInvalidHandle means that no file has been opened yet; BeginFile and the entry point test
    // for it before closing.
    HANDLE file;
};

void BeginFile(void* context, const char* name) {
    FolderSink& sink = *static_cast<FolderSink*>(context);
    if (sink.file != kInvalidHandle) CloseHandle(sink.file);
    wchar_t path[kPathRoom];
    int n = 0;
    // The folder takes at most 944 of the 1024 characters, which leaves 80 for the backslash, up
    // to 78 characters of name and the terminating zero.
    for (const wchar_t* p = sink.folder; *p != 0 && n < kPathRoom - 80; ++p) path[n++] = *p;
    path[n++] = L'\\';
    for (const char* p = name; *p != 0 && n < kPathRoom - 1; ++p) path[n++] = static_cast<wchar_t>(*p);
    path[n] = 0;
    // Create-always empties an existing file, so a shorter result leaves no tail from an earlier
    // run.
    sink.file = CreateFileW(path, kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr);
    if (sink.file == kInvalidHandle) Fail("cannot write ", name);
}

void WriteBytes(void* context, const void* data, uint32_t bytes) {
    FolderSink& sink = *static_cast<FolderSink*>(context);
    unsigned long written = 0;
    // WriteFile can succeed with fewer bytes than asked, so the count is checked as well as the
    // result.
    if (bytes > 0 && (WriteFile(sink.file, data, bytes, &written, nullptr) == 0 || written != bytes)) {
        Fail("a write failed", "");
    }
}

}  // namespace

// The loader enters here directly, without a C runtime, so there is no argc or argv and the
// command line is split by hand. Every path ends in ExitProcess.
extern "C" void __cdecl mainCRTStartup() {
    wchar_t* arguments[kMaxArguments] = {};
    // Six counts the program's own name, so arguments[1] is the output folder. The pointers lead
    // into the process's command line, which the split has overwritten.
    if (SplitArguments(GetCommandLineW(), arguments) != 6) {
        Fail("usage: msvc_caller OUTDIR G726_WAV AAC_WAV MPEG_FILE ANSI_G726_WAV", "");
    }
    char ansiPath[kPathRoom];
    // A length of -1 converts up to and including the terminating zero; a path that does not fit
    // the buffer also returns 0.
    if (WideCharToMultiByte(kAnsiCodePage, 0, arguments[5], -1, ansiPath, kPathRoom, nullptr, nullptr) == 0) {
        Fail("the ANSI path does not convert", "");
    }
    HANDLE dll = LoadLibraryA("ZidOvave.dll");
    if (dll == nullptr) Fail("cannot load ", "ZidOvave.dll");
    Exports exports;
    BindAll(dll, exports);

    // The memory is neither cleared nor constructed, so Buffers must be usable without a
    // constructor and its contents start out undefined.
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(export_calls::Buffers));
    if (memory == nullptr) Fail("out of memory", "");
    export_calls::Buffers& buffers = *static_cast<export_calls::Buffers*>(memory);
    FolderSink folder = {arguments[1], kInvalidHandle};
    const export_calls::Sink sink = {&folder, BeginFile, WriteBytes};
    const wchar_t* const paths[3] = {arguments[2], arguments[3], arguments[4]};
    // unsigned long is 32 bits in this ABI and matches the length pointers declared in Exports.
    export_calls::CallAll<Exports, unsigned long>(exports, buffers, paths, ansiPath, sink);
    if (folder.file != kInvalidHandle) CloseHandle(folder.file);
    // Unloading comes last because every pointer in exports is dead after it; FreeLibrary returns
    // nonzero on success, which becomes exit status 0.
    ExitProcess(FreeLibrary(dll) != 0 ? 0 : 2);
}
