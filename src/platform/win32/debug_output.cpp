/*
 * Passes a zero-terminated ANSI string to the system's debugger output.
 */
#include "platform/debug_output.h"

#include <windows.h>

namespace zv::platform {

void WriteDebugOutput(const char* message) { OutputDebugStringA(message); }

}  // namespace zv::platform
