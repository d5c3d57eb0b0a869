/*
 * Sends each message as one datagram to the abstract socket named after the calling process, with
 * a new socket per call, so no state lasts between calls.
 */
#include "platform/debug_output.h"

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "debug_output_channel.h"

namespace zv::platform {

namespace {
constexpr const char kChannelPrefix[] = "zidovave-debug-output.";
}  // namespace

std::string DebugOutputChannelName(pid_t pid) {
    return kChannelPrefix + std::to_string(pid);
}

void WriteDebugOutput(const char* message) {
    const std::string name = DebugOutputChannelName(getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract namespace: sun_path starts with a NUL byte.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // Abstract names end by length, not by a NUL, so counting unused sun_path bytes would name
    // another socket. For pid 42: 2 + 1 + 24 = 27.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // No listener: ECONNREFUSED, silently dropped.
    (void)sendto(fd, message, std::strlen(message), MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
    close(fd);
}

}  // namespace zv::platform
