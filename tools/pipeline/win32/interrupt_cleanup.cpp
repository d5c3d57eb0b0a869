// Windows: the C runtime delivers Ctrl+C as SIGINT and a termination
// request as SIGTERM (there is no SIGHUP); the handler removes the armed
// temporary file and ends the process by the signal's default action.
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

// The armed path, owned here; read by the handler, so swapped atomically.
std::atomic<char*> armed{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free, "the handler reads the path without a lock");

extern "C" void OnInterrupt(int signal) {
    if (const char* path = armed.load()) std::remove(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void Replace(char* path) { delete[] armed.exchange(path); }

}  // namespace

void InterruptCleanup::Install() {
    for (const int signal : kSignals) {
        if (std::signal(signal, OnInterrupt) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

// The template's "XXXXXX" filled in until a name is free; the file is made
// exclusively, binary, for reading and writing.
int InterruptCleanup::MakeTemporary(std::string& name) {
    const std::string pattern = name;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) != 0) {
            errno = EEXIST;
            continue;
        }
        auto copy = std::make_unique<char[]>(name.size() + 1);
        std::memcpy(copy.get(), name.c_str(), name.size() + 1);
        Replace(copy.release());
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) return fd;
        const int error = errno;
        Replace(nullptr);
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

void InterruptCleanup::Disarm() { Replace(nullptr); }

}  // namespace zv::tool
