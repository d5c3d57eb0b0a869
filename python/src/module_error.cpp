#include "module_error.h"

#include <array>
#include <utility>

namespace zv::python {

namespace {

// The Python classes by kind, in the order of ModuleError::Kind.
constexpr std::array<const char*, 6> kClassNames = {"OpenError",     "FormatError",  "CodecError",
                                                    "ArgumentError", "DenoiseError", "WriteError"};

std::string Message(const std::string& path, const std::string& cause) {
    return path.empty() ? cause : path + ": " + cause;
}

}  // namespace

ModuleError::ModuleError(Kind kind, std::string path, std::string cause)
    : std::runtime_error(Message(path, cause)), kind_(kind), path_(std::move(path)), cause_(std::move(cause)) {}

const char* ModuleError::ClassName() const { return kClassNames[static_cast<size_t>(kind_)]; }

std::string CauseOf(const std::string& message, const std::string& path) {
    const std::string prefix = path + ": ";
    return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

}  // namespace zv::python
