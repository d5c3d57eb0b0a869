// A failure handed to Python as one of the package's exceptions: its kind
// picks the class under zidovave.Error, with the file (if any) and the cause.
#pragma once

#include <stdexcept>
#include <string>

namespace zv::python {

class ModuleError : public std::runtime_error {
public:
    enum class Kind { Open, Format, Codec, Argument, Denoise, Write };

    ModuleError(Kind kind, std::string path, std::string cause);
    // An error that concerns no file.
    ModuleError(Kind kind, std::string cause) : ModuleError(kind, "", std::move(cause)) {}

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

// The cause in a message of the tool's that begins with the file's name.
std::string CauseOf(const std::string& message, const std::string& path);

}  // namespace zv::python
