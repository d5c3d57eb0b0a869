// What CommandInput asks of the system (one file per system:
// standard_input.cpp, win32/standard_input.cpp).
#pragma once

#include <string>

namespace zv::tool {

// Whether the operand stands for standard input, which the readers cannot
// read by position and so is copied first.
bool NamesStandardInputStream(const std::string& operand);
// The folder where standard input is copied, without a trailing separator.
std::string SpoolFolder();
// Copies all of standard input to the descriptor; throws ToolError about
// `name` when it cannot.
void CopyStandardInput(int fd, const std::string& name);
// Whether `target` ("-": standard output) is the file at `path`, by any name
// or link.
bool SameFile(const std::string& path, const std::string& target);

}  // namespace zv::tool
