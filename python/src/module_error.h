// A failure handed to Python as one of the package's exceptions: its kind
// picks the class under zidovave.Error, with the file (if any) and the cause.
#pragma once

#include <stdexcept>
#include <string>

#include "tool_error.h"

namespace zv::python {

class ModuleError : public std::runtime_error {
public:
    enum class Kind { Open, Format, Codec, Argument, Denoise, Write };

    ModuleError(Kind kind, std::string path, std::string cause);
    // An error that concerns no file.
    ModuleError(Kind kind, std::string cause) : ModuleError(kind, "", std::move(cause)) {}
    // The pipeline's error, of the class its kind maps to; naming `path`
    // when the error itself names no file.
    explicit ModuleError(const tool::ToolError& error, const std::string& path = "");

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& cause() const { return cause_; }
    // The Python class's name in zidovave.errors.
    const char* ClassName() const;

private:
    Kind kind_;
    std::string path_;
    std::string cause_;
};

}  // namespace zv::python
