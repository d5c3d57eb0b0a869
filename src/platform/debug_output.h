// Debugger output: one message to whatever debugger watches the process.
//
// Windows: the system's debugger output (OutputDebugStringA). Linux has
// none; there the messages go to a channel of the process's own (see
// posix/debug_output_channel.h).
#pragma once

namespace zv::platform {

// Sends one message; never blocks, never fails.
void WriteDebugOutput(const char* message);

}  // namespace zv::platform
