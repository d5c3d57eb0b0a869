/*
 * Gives a command a file it can seek in, whatever its input operand. An ordinary name passes
 * through unchanged, while standard input is copied to a temporary file that the object owns until
 * Discard removes it. The interrupt slot covers that same file while it exists.
 */
#include "command_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_input.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr const char* kStandardInputName = "standard input";
constexpr const char* kSpoolName = "/zidovave-stdin.XXXXXX";

}  // namespace

CommandInput::CommandInput(const std::string& operand)
    : path_(operand), name_(operand == "-" ? kStandardInputName : operand) {
    if (!NamesStandardInputStream(operand)) return;
    const std::string folder = SpoolFolder();
    path_ = folder + kSpoolName;
    const int fd = InterruptCleanup::MakeTemporary(path_, slot_);
    if (fd < 0) {
        throw ToolError(ErrorKind::kWriteFailed, name_, "cannot make a temporary file in " + folder + ": " +
                        std::strerror(errno));
    }
    // Set once the file exists, since Discard does nothing without it. A constructor that throws
    // gets no destructor call, so the failure paths below call Discard themselves.
    spooled_ = true;
    try {
        CopyStandardInput(fd, name_);
    } catch (...) {
        close(fd);
        Discard();
        throw;
    }
    if (close(fd) != 0) {
        // Saved first, because removing the file can change errno.
        const int error = errno;
        Discard();
        throw ToolError(ErrorKind::kWriteFailed, name_, "cannot copy to a temporary file: " + std::string(std::strerror(error)));
    }
}

CommandInput::~CommandInput() { Discard(); }

void CommandInput::Discard() {
    if (!spooled_) return;
    // Removed before the slot is disarmed, so an interrupt between the two steps still finds the
    // file covered.
    std::remove(path_.c_str());
    InterruptCleanup::Disarm(slot_);
    spooled_ = false;
}

void CommandInput::RefuseAsOutput(const std::string& target) const {
    if (!spooled_ && SameFile(path_, target)) {
        throw UsageError("is the input " + name_ + " itself: write the output to another file", target);
    }
}

}  // namespace zv::tool
