/*
 * Ties the life of a platform critical section to a CLock object and forwards locking to it.
 */
#include "api/lock.h"

namespace zv::api {

CLock::CLock() { platform::InitializeCriticalSection(&section_); }

CLock::~CLock() { platform::DeleteCriticalSection(&section_); }

void CLock::Lock() { platform::EnterCriticalSection(&section_); }

void CLock::Unlock() { platform::LeaveCriticalSection(&section_); }

}  // namespace zv::api
