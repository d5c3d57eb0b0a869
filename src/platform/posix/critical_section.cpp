/*
 * Forwards each section call to the pthread mutex inside the caller's struct.
 */
#include "platform/critical_section.h"

namespace zv::platform {

void InitializeCriticalSection(CriticalSection* section) {
    // Default attributes: a thread must not enter a section it already holds.
    pthread_mutex_init(&section->mutex, nullptr);
}

void DeleteCriticalSection(CriticalSection* section) {
    pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(CriticalSection* section) {
    pthread_mutex_lock(&section->mutex);
}

void LeaveCriticalSection(CriticalSection* section) {
    pthread_mutex_unlock(&section->mutex);
}

}  // namespace zv::platform
