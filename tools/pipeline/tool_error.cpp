#include "tool_error.h"

#include <utility>

namespace zv::tool {

namespace {

// "path: cause", or the cause alone.
std::string Message(const std::string& path, const std::string& cause) {
    return path.empty() ? cause : path + ": " + cause;
}

}  // namespace

ToolError::ToolError(ErrorKind kind, std::string path, std::string cause)
    : std::runtime_error(Message(path, cause)), kind_(kind), path_(std::move(path)), cause_(std::move(cause)) {}

}  // namespace zv::tool
