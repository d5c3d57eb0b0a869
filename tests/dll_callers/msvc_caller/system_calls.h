// The system calls that the MSVC-ABI programs make, declared as the system
// headers would (kernel32, stdcall): these programs have no SDK headers.
#pragma once

extern "C" {
// One untyped pointer serves for modules, files and heaps, so the compiler won't catch a handle
// passed to the wrong call.
typedef void* HANDLE;
// A placeholder signature: cast the pointer to the export's real parameters and calling convention
// before calling it.
typedef int(__stdcall* FARPROC)();
__declspec(dllimport) HANDLE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HANDLE module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HANDLE module);
// Failure gives the all-ones handle, not null. The parameter list fixes the 32-bit link name:
// seven 4-byte arguments make _CreateFileW@28.
__declspec(dllimport) HANDLE __stdcall CreateFileW(const wchar_t* name, unsigned long access, unsigned long share,
                                                   void* security, unsigned long disposition, unsigned long flags,
                                                   HANDLE templateFile);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE handle);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) wchar_t* __stdcall GetCommandLineW();
// With length -1 the count includes the terminator, and outBytes 0 only asks for the size: "é" to
// UTF-8 gives 3.
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned codePage, unsigned long flags, const wchar_t* text,
                                                        int length, char* out, int outBytes, const char* fallback,
                                                        int* usedFallback);
__declspec(dllimport) void* __stdcall GetProcessHeap();
// Returns null on failure.
__declspec(dllimport) void* __stdcall HeapAlloc(HANDLE heap, unsigned long flags, unsigned long bytes);
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned exitCode);
}
