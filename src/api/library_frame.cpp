// Module entry point and the process-wide locks.
//
// Within this translation unit static objects are constructed in order of
// definition and destroyed in reverse, so the two locks exist before the
// entry point sees the attach notification and outlive the detach.
#include "api/lock.h"
#include "platform/debug_output.h"

namespace zv::api {

namespace {

enum Notification { kProcessDetach = 0, kProcessAttach = 1 };

CLock g_engineLock;
CLock g_denoiseLock;

int ModuleEntry(int notification) {
    if (notification == kProcessAttach) {
        platform::OutputDebugString("ZidOvave.dll initializing\n");
    } else if (notification == kProcessDetach) {
        platform::OutputDebugString("ZidOvave.dll ExitInstance\n");
    }
    return 1;
}

// Delivers the load and unload notifications.
struct ModuleLifetime {
    ModuleLifetime() { ModuleEntry(kProcessAttach); }
    ~ModuleLifetime() { ModuleEntry(kProcessDetach); }
};

ModuleLifetime g_module;

}  // namespace

CLock& EngineLock() { return g_engineLock; }

CLock& DenoiseLock() { return g_denoiseLock; }

}  // namespace zv::api
