// The library's lock class and the two process-wide locks.
#pragma once

#include "platform/critical_section.h"

namespace zv::api {

// A process-local, non-recursive mutex: created with the object, deleted with it.
class CLock {
public:
    CLock();
    ~CLock();
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void Lock();
    void Unlock();

private:
    platform::CriticalSection section_;
};

// Holds a CLock for the life of a scope, released also on an exception.
class CLockGuard {
public:
    explicit CLockGuard(CLock& lock) : lock_(lock) { lock_.Lock(); }
    ~CLockGuard() { lock_.Unlock(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    CLock& lock_;
};

// Serialises G72X_Create and G72X_Release.
CLock& EngineLock();
// Guards the denoise channel table for the whole of every denoise export.
CLock& DenoiseLock();

}  // namespace zv::api
