// What a program read through read calls, run with its output dropped: its
// /proc I/O record, taken after it exited and before it is reaped. For the
// tests and benchmarks that count how often a program reads a file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace zv::test {

struct ProcessReads {
    double bytes = 0;  // through read calls
    double calls = 0;
};

// `args[0]` is the program's path; `environment` empty keeps this process's.
inline ProcessReads ReadsOf(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                    environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessReads reads;
    if (spawned != 0) return reads;
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        if (key == "rchar:") io >> reads.bytes;
        if (key == "syscr:") io >> reads.calls;
    }
    waitpid(pid, nullptr, 0);
    return reads;
}

}  // namespace zv::test
