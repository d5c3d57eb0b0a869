// Module entry point and the process-wide locks.
//
// Within this translation unit static objects are constructed in order of
// definition and destroyed in reverse, so the two locks exist before the
// entry point sees the attach notification and outlive the detach. Where
// the system's loader delivers the notifications (DllMain), it does so
// after static construction and before static destruction.
#include "api/library_frame.h"

#include "api/lock.h"
#include "module_lifetime.h"
#include "platform/debug_output.h"

namespace zv::api {

namespace {

CLock g_engineLock;
CLock g_denoiseLock;
[[maybe_unused]] ModuleLifetime g_module;

}  // namespace

int ModuleEntry(int notification) {
    if (notification == kProcessAttach) {
        platform::WriteDebugOutput("ZidOvave.dll initializing\n");
    } else if (notification == kProcessDetach) {
        platform::WriteDebugOutput("ZidOvave.dll ExitInstance\n");
    }
    return 1;
}

CLock& EngineLock() { return g_engineLock; }

CLock& DenoiseLock() { return g_denoiseLock; }

}  // namespace zv::api
