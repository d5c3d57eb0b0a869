// What an interrupted run leaves behind: the temporary files of the run (the
// output being written, standard input copied for the readers) are removed
// when SIGINT, SIGTERM or SIGHUP arrives, and the process then ends by that
// signal, as it would have without the tool's handler (a shell reports 128 +
// the signal number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zv::tool {

class InterruptCleanup {
public:
    // Installs the handler for the three signals, leaving alone any of them
    // that the process was started with ignored (nohup, background jobs).
    static void Install();
    // A file's place among those removed on an interrupt.
    using Slot = size_t;
    // Makes a file from the mkstemp template `name` (filled in) and names it
    // as one to remove on an interrupt, with the signals held back in
    // between; returns its descriptor, or -1 with errno set. `slot` is what
    // Disarm takes (kUnarmed when all places are taken).
    static int MakeTemporary(std::string& name, Slot& slot);
    // The file of the slot needs no removal any more.
    static void Disarm(Slot slot);

    static constexpr Slot kUnarmed = SIZE_MAX;
};

}  // namespace zv::tool
