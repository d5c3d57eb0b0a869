/*
 * Forwards each call to the Win32 function of the same name; a thread may enter again but must
 * leave as many times.
 */
#include "platform/critical_section.h"

namespace zv::platform {

void InitializeCriticalSection(CriticalSection* section) { ::InitializeCriticalSection(&section->mutex); }

void DeleteCriticalSection(CriticalSection* section) { ::DeleteCriticalSection(&section->mutex); }

void EnterCriticalSection(CriticalSection* section) { ::EnterCriticalSection(&section->mutex); }

void LeaveCriticalSection(CriticalSection* section) { ::LeaveCriticalSection(&section->mutex); }

}  // namespace zv::platform
