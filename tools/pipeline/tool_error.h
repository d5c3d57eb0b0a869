// The two ways a command fails: what the user asked cannot be done (exit
// status 1), or the command line itself is wrong (exit status 2).
#pragma once

#include <stdexcept>
#include <string>

namespace zv::tool {

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zv::tool
