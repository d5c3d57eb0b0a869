// The shared library's dynamic symbol table and its load/unload messages.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "debug_output_channel.h"

namespace {

// The 25 exports, as the dynamic symbol table names them.
std::set<std::string> ExpectedExports() {
    // Names starting with _Z are mangled C++ names that encode the parameter types, such as the
    // final j for unsigned int, so changing a parameter type changes the export. The plain names
    // carry no types.
    return {
        "_Z14OrnAudioCreate14AudioCodecTypej",
        "_Z15OrnAudioReleaseP9IOrnAudio14AudioCodecTypej",
        "OrnAudioCreate2",
        "OrnAudioRelease2",
        "_Z11G72X_Createj",
        "_Z12G72X_ReleaseP8IOrnG72Xj",
        "KtAudioOpenA",
        "KtAudioOpenW",
        "KtAudioClose",
        "KtAudioGetDuration",
        "KtAudioGetTime",
        "KtAudioSeekToTime",
        "KtAudioReadData",
        "KtAudioGetFileStartTime",
        "KtAudioGetKTTZInfo",
        "KtAudioGetRawDataFormat",
        "KtAudioGetRawData",
        "KtAudioDecRawDataOpen",
        "KtAudioSrcSizeToDstSize",
        "KtAudioDecRawData",
        "KtAudioDecRawDataClose",
        "KtDenoiseOpen",
        "KtDenoiseOpenEx",
        "KtDenoiseProcess",
        "KtDenoiseClose",
    };
}

// Lists the symbols through nm; if the pipe cannot be opened the set is empty, which cannot equal
// the expected exports.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only " + library;
    FILE* pipe = popen(command.c_str(), "r");
    std::set<std::string> symbols;
    if (pipe == nullptr) return symbols;
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        // "<address> <type> <name>"
        char type = 0;
        char name[400] = {};
        // The skipped address is not counted, so 2 means that both type and name were read. The
        // width 399 leaves room for the terminating zero in name.
        if (std::sscanf(line.data(), "%*s %c %399s", &type, name) == 2) symbols.insert(name);
    }
    pclose(pipe);
    return symbols;
}

TEST(SharedLibrary, ExportsExactlyTheTwentyFiveEntries) {
    EXPECT_EQ(DefinedDynamicSymbols(ZV_SHARED_LIBRARY), ExpectedExports());
}

// Binds the debug channel of `pid` and returns the socket.
int ListenOnChannel(pid_t pid) {
    const std::string name = zv::platform::DebugOutputChannelName(pid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero, which on Linux puts the name in the abstract
    // namespace: no file is created, and the name goes away with the socket.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Each byte within the length belongs to an abstract name, so it counts the leading zero and
    // the name but not the unused rest of sun_path.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The channel name depends on the child's pid, known only after the fork. The child therefore
// blocks on the pipe until the parent has bound the socket, or the load message could be sent with
// nobody listening.
TEST(SharedLibrary, LoadAndUnloadWriteTheTwoDebuggerMessages) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        // With its own write end closed, the child reads end of file and exits with 3 if the
        // parent goes away without writing.
        close(go[1]);
        if (read(go[0], &byte, 1) != 1) _exit(3);
        void* handle = dlopen(ZV_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) _exit(4);
        if (dlclose(handle) != 0) _exit(5);
        _exit(0);
    }
    close(go[0]);
    const int fd = ListenOnChannel(child);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> messages;
    std::array<char, 256> buffer{};
    // The child has exited, so what it sent is already queued: one datagram per recv, in sending
    // order, until the empty queue makes recv fail.
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) break;
        messages.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    close(fd);
    EXPECT_EQ(messages, (std::vector<std::string>{"ZidOvave.dll initializing\n", "ZidOvave.dll ExitInstance\n"}));
}

}  // namespace
