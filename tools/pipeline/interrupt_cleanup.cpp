#include "interrupt_cleanup.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zv::tool {

namespace {

// The signals that end a run early and are cleaned up after.
constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// Temporary files that can exist at once: the output and a copy of standard input.
constexpr size_t kSlots = 4;

// The armed paths, owned here; read by the handler, so swapped atomically.
// A slot is taken by a compare-exchange from null, so threads that write
// outputs at once (the Python extension) each take one of their own.
std::array<std::atomic<char*>, kSlots> armed{};
static_assert(std::atomic<char*>::is_always_lock_free, "the handler reads the paths without a lock");

// Only async-signal-safe calls: unlink, sigaction, raise. The signal is
// blocked while the handler runs, so the raised one ends the process with
// its default action as soon as the handler returns.
extern "C" void OnInterrupt(int signal) {
    for (std::atomic<char*>& slot : armed) {
        if (const char* path = slot.load()) unlink(path);
    }
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Takes a free slot for the path; kUnarmed, with the path deleted, when none is free.
InterruptCleanup::Slot Arm(char* path) {
    for (size_t i = 0; i < kSlots; ++i) {
        char* expected = nullptr;
        if (armed[i].compare_exchange_strong(expected, path)) return i;
    }
    delete[] path;
    return InterruptCleanup::kUnarmed;
}

sigset_t Interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void InterruptCleanup::Install() {
    for (const int signal : kSignals) {
        struct sigaction old{};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action{};
        action.sa_handler = OnInterrupt;
        action.sa_mask = Interrupts();
        sigaction(signal, &action, nullptr);
    }
}

int InterruptCleanup::MakeTemporary(std::string& name, Slot& slot) {
    auto copy = std::make_unique<char[]>(name.size() + 1);
    const sigset_t interrupts = Interrupts();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    const int fd = mkstemp(name.data());
    const int error = errno;
    slot = kUnarmed;
    if (fd >= 0) {
        std::memcpy(copy.get(), name.c_str(), name.size() + 1);
        slot = Arm(copy.release());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

void InterruptCleanup::Disarm(Slot slot) {
    if (slot < kSlots) delete[] armed[slot].exchange(nullptr);
}

}  // namespace zv::tool
