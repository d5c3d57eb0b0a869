// What an interrupted run leaves behind: the temporary file of the output
// being written is removed when SIGINT, SIGTERM or SIGHUP arrives, and the
// process then ends by that signal, as it would have without the tool's
// handler (a shell reports 128 + the signal number).
#pragma once

#include <string>

namespace zv::tool {

class InterruptCleanup {
public:
    // Installs the handler for the three signals, leaving alone any of them
    // that the process was started with ignored (nohup, background jobs).
    static void Install();
    // Makes a file from the mkstemp template `name` (filled in) and names it
    // as the one to remove on an interrupt, with the signals held back in
    // between; returns its descriptor, or -1 with errno set.
    static int MakeTemporary(std::string& name);
    // Nothing to remove any more.
    static void Disarm();
};

}  // namespace zv::tool
