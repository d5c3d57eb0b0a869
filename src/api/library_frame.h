// The module entry point's work, whichever way the system delivers the
// load and unload notifications (module_lifetime.h of each system).
#pragma once

namespace zv::api {

// The notification numbers of a dynamic library's entry point.
enum ModuleNotification { kProcessDetach = 0, kProcessAttach = 1 };

// Writes the load or unload message; 1 for every notification.
int ModuleEntry(int notification);

}  // namespace zv::api
