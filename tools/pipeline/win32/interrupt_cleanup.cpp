// Windows: the C runtime delivers Ctrl+C as SIGINT and a termination
// request as SIGTERM (there is no SIGHUP); the handler removes the armed
// temporary files and ends the process by the signal's default action.
#include "interrupt_cleanup.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zv::tool {

namespace {

// The signals that end a run early and are cleaned up after.
constexpr std::array<int, 2> kSignals{SIGINT, SIGTERM};
// Temporary files that can exist at once: the output and a copy of standard input.
constexpr size_t kSlots = 4;
// Names tried for one template before giving up.
constexpr int kAttempts = 100;

// The armed paths, owned here; read by the handler, so swapped atomically.
std::array<std::atomic<char*>, kSlots> armed{};
static_assert(std::atomic<char*>::is_always_lock_free, "the handler reads the paths without a lock");

extern "C" void OnInterrupt(int signal) {
    for (std::atomic<char*>& slot : armed) {
        if (const char* path = slot.load()) std::remove(path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Takes a free slot for a copy of the path; kUnarmed when none is free.
InterruptCleanup::Slot Arm(const std::string& path) {
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.c_str(), path.size() + 1);
    for (size_t i = 0; i < kSlots; ++i) {
        char* expected = nullptr;
        if (armed[i].compare_exchange_strong(expected, copy.get())) {
            copy.release();
            return i;
        }
    }
    return InterruptCleanup::kUnarmed;
}

}  // namespace

void InterruptCleanup::Install() {
    for (const int signal : kSignals) {
        if (std::signal(signal, OnInterrupt) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

// The template's "XXXXXX" filled in until a name is free; the file is made
// exclusively, binary, for reading and writing, and armed once it is ours
// (never before: the name may be another's file).
int InterruptCleanup::MakeTemporary(std::string& name, Slot& slot) {
    const std::string pattern = name;
    slot = kUnarmed;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) != 0) {
            errno = EEXIST;
            continue;
        }
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            slot = Arm(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void InterruptCleanup::Disarm(Slot slot) {
    if (slot < kSlots) delete[] armed[slot].exchange(nullptr);
}

}  // namespace zv::tool
