// The mutex under a CriticalSection: a POSIX threads mutex.
#pragma once

#include <pthread.h>

namespace zv::platform {

using NativeMutex = pthread_mutex_t;

}  // namespace zv::platform
