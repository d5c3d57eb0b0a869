// Process-local mutex, in the shape of the platform's critical sections.
#pragma once

#include "native_mutex.h"

namespace zv::platform {

struct CriticalSection {
    NativeMutex mutex;
};

void InitializeCriticalSection(CriticalSection* section);
void DeleteCriticalSection(CriticalSection* section);
void EnterCriticalSection(CriticalSection* section);
void LeaveCriticalSection(CriticalSection* section);

}  // namespace zv::platform
