// The DLL's entry point. The C runtime calls it after the static objects
// (the two locks) are constructed and, at unloading, before they are
// destroyed.
#include <windows.h>

#include "api/library_frame.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return zv::api::ModuleEntry(zv::api::kProcessAttach);
    case DLL_PROCESS_DETACH:
        return zv::api::ModuleEntry(zv::api::kProcessDetach);
    default:
        return TRUE;
    }
}
