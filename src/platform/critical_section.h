// Process-local mutex, in the shape of the platform's critical sections.
#pragma once

#include <pthread.h>

namespace zv::platform {

struct CriticalSection {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CriticalSection* section);
void DeleteCriticalSection(CriticalSection* section);
void EnterCriticalSection(CriticalSection* section);
void LeaveCriticalSection(CriticalSection* section);

}  // namespace zv::platform
