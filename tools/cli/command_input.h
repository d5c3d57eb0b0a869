// A command's input operand. "-", or a name of the pipe or socket on standard
// input (/dev/stdin), is standard input: the readers seek, so it is copied
// to a temporary file first, removed when the object goes and when the run
// is interrupted. Any other name is opened as it is.
#pragma once

#include <string>

#include "interrupt_cleanup.h"

namespace zv::tool {

class CommandInput {
public:
    // Throws ToolError when standard input cannot be copied.
    explicit CommandInput(const std::string& operand);
    ~CommandInput();
    CommandInput(const CommandInput&) = delete;
    CommandInput& operator=(const CommandInput&) = delete;

    // The file the readers open.
    const std::string& path() const { return path_; }
    // What messages call it: the operand, "standard input" for "-".
    const std::string& name() const { return name_; }
    // Throws UsageError when `target` is the input itself (the same file,
    // by any name or link), which writing would destroy.
    void RefuseAsOutput(const std::string& target) const;

private:
    void Discard();

    std::string path_;
    std::string name_;
    bool spooled_ = false;
    InterruptCleanup::Slot slot_ = InterruptCleanup::kUnarmed;
};

}  // namespace zv::tool
