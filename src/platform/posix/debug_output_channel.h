// The Linux debugger output channel: an abstract-namespace Unix datagram
// socket named "zidovave-debug-output.<pid>". A debugger or viewer that
// wants the messages of a process binds that name before the process writes;
// without a listener the message is dropped. Nothing reaches the terminal.
#pragma once

#include <string>
#include <sys/types.h>

namespace zv::platform {

// Name of the channel of process pid, without the leading NUL of the
// abstract namespace.
std::string DebugOutputChannelName(pid_t pid);

}  // namespace zv::platform
