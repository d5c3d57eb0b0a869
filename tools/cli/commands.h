// The tool's subcommands; each takes the arguments after its name and
// returns the exit status (0 done, 1 failure), throwing UsageError (2) or
// ToolError (1).
#pragma once

#include <string>
#include <vector>

namespace zv::tool {

using Args = std::vector<std::string>;

int InfoCommand(const Args& args);
int DecodeCommand(const Args& args);
int EncodeCommand(const Args& args);
int DenoiseCommand(const Args& args);
int SpectrogramCommand(const Args& args);
// The run without arguments, over the embedded speech sample.
int DemoCommand();

}  // namespace zv::tool
