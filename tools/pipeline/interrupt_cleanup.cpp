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

// The armed path, owned here; read by the handler, so swapped atomically
// (the tool runs on one thread: the handler never overlaps a swap).
std::atomic<char*> armed{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free, "the handler reads the path without a lock");

// Only async-signal-safe calls: unlink, sigaction, raise. The signal is
// blocked while the handler runs, so the raised one ends the process with
// its default action as soon as the handler returns.
extern "C" void OnInterrupt(int signal) {
    if (const char* path = armed.load()) unlink(path);
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void Replace(char* path) { delete[] armed.exchange(path); }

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

int InterruptCleanup::MakeTemporary(std::string& name) {
    auto copy = std::make_unique<char[]>(name.size() + 1);
    const sigset_t interrupts = Interrupts();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &interrupts, &before);
    const int fd = mkstemp(name.data());
    const int error = errno;
    if (fd >= 0) {
        std::memcpy(copy.get(), name.c_str(), name.size() + 1);
        Replace(copy.release());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

void InterruptCleanup::Disarm() { Replace(nullptr); }

}  // namespace zv::tool
