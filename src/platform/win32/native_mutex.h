// The mutex under a CriticalSection: the system's own critical section.
#pragma once

#include <windows.h>

namespace zv::platform {

using NativeMutex = CRITICAL_SECTION;

}  // namespace zv::platform
