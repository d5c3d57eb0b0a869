// zidovave: the command-line tool over the library's public exports.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "interrupt_cleanup.h"
#include "tool_error.h"

#ifndef ZV_VERSION
// Used when the build defines no ZV_VERSION. It has to be a string, because --version prints it
// with %s.
#define ZV_VERSION "0"
#endif

namespace zv::tool {

namespace {

constexpr const char* kUsage =
    "usage: zidovave [COMMAND [ARGS...]]\n"
    "\n"
    "Audio of call recordings through the ZidOvave library. Without a command,\n"
    "runs the embedded speech sample through every codec and prints a table.\n"
    "\n"
    "commands:\n"
    "  info FILE...               container, format, duration, start time, KTTZ record\n"
    "  decode FILE -o OUT.wav     to PCM of any rate, channels and width\n"
    "  encode IN -o OUT --codec   with one of the library's codecs\n"
    "  denoise IN -o OUT.wav      through a noise suppression channel\n"
    "  spectrogram FILE -o OUT.png\n"
    "\n"
    "A FILE or IN of '-' is standard input, '-o -' standard output; times are\n"
    "milliseconds (1500), 1500ms, 1.5s, 1:30 or 00:01:30.250.\n"
    "'zidovave COMMAND --help' tells more. Exit status: 0 done, 1 failed, 2 usage.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the version\n";

// run gets the arguments after the command's name, and what it returns becomes the exit status.
struct Command {
    const char* name;
    int (*run)(const Args& args);
};

// The subcommands by name.
constexpr Command kCommands[] = {
    {"info", InfoCommand},       {"decode", DecodeCommand},           {"encode", EncodeCommand},
    {"denoise", DenoiseCommand}, {"spectrogram", SpectrogramCommand},
};

// The match is exact, case included. The pointer leads into the constant table, so it stays valid;
// null means there is no such command.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Only the first argument is looked at here: "info --help" reaches InfoCommand, which gets
// "--help" alone. The help and version words are tested before the table, so a command given one
// of those names would never run.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) return DemoCommand();
    const std::string& name = args[0];
    if (name == "-h" || name == "--help" || name == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("zidovave %s\n", ZV_VERSION);
        return 0;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) throw UsageError("unknown command '" + name + "'");
    return command->run(Args(args.begin() + 1, args.end()));
}

// Where a usage error sends the user: the help of the subcommand named, else the tool's.
std::string HelpFor(const std::vector<std::string>& args) {
    if (!args.empty() && FindCommand(args[0]) != nullptr) return "zidovave " + args[0] + " --help";
    return "zidovave --help";
}

}  // namespace

}  // namespace zv::tool

int main(int argc, char** argv) {
    // Installed before any command runs, and so before an output file can exist.
    zv::tool::InterruptCleanup::Install();
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return zv::tool::Run(args);
    } catch (const zv::tool::ToolError& e) {
        // Only a usage error exits with 2 and points to a help text; any other ToolError exits
        // with 1.
        if (e.kind() != zv::tool::ErrorKind::kUsage) {
            std::fprintf(stderr, "zidovave: %s\n", e.what());
            return 1;
        }
        std::fprintf(stderr, "zidovave: %s\nTry '%s'.\n", e.what(), zv::tool::HelpFor(args).c_str());
        return 2;
    } catch (const std::bad_alloc&) {
        // The message is a plain literal, so reporting the failure builds no string of its own.
        std::fprintf(stderr, "zidovave: out of memory\n");
        return 1;
    }
}
