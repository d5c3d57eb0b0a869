/*
 * Builds the errors handed to Python, either from a kind, path and cause or from a pipeline error
 * whose kind is looked up in a table. Both routes end in one constructor, which composes the
 * what() text and keeps the parts separately. The kind later indexes the class names, so the enum
 * and that array must change together.
 */
#include "module_error.h"

#include <array>
#include <utility>

namespace zv::python {

namespace {

// The Python classes by kind, in the order of ModuleError::Kind.
constexpr std::array<const char*, 6> kClassNames = {"OpenError",     "FormatError",  "CodecError",
                                                    "ArgumentError", "DenoiseError", "WriteError"};

struct KindMapping {
    tool::ErrorKind tool;
    ModuleError::Kind module;
};

// The class each kind of the pipeline's errors is raised as.
constexpr std::array<KindMapping, 9> kKindMappings = {{
    {tool::ErrorKind::kNotFound, ModuleError::Kind::Open},
    {tool::ErrorKind::kNotRecording, ModuleError::Kind::Format},
    {tool::ErrorKind::kUnsupported, ModuleError::Kind::Format},
    {tool::ErrorKind::kTruncated, ModuleError::Kind::Format},
    {tool::ErrorKind::kOutOfRange, ModuleError::Kind::Argument},
    {tool::ErrorKind::kCodecFailed, ModuleError::Kind::Codec},
    {tool::ErrorKind::kDenoiseFailed, ModuleError::Kind::Denoise},
    {tool::ErrorKind::kWriteFailed, ModuleError::Kind::Write},
    {tool::ErrorKind::kUsage, ModuleError::Kind::Argument},
}};

ModuleError::Kind KindOf(tool::ErrorKind kind) {
    for (const KindMapping& mapping : kKindMappings) {
        if (mapping.tool == kind) return mapping.module;
    }
    // A kind with no row in the table becomes a Format error.
    return ModuleError::Kind::Format;
}

// Path "a.wav" and cause "truncated" give "a.wav: truncated"; an empty path gives the cause alone.
std::string Message(const std::string& path, const std::string& cause) {
    return path.empty() ? cause : path + ": " + cause;
}

}  // namespace

// The base class is initialised first, so Message reads both strings before the moves empty them.
ModuleError::ModuleError(Kind kind, std::string path, std::string cause)
    : std::runtime_error(Message(path, cause)), kind_(kind), path_(std::move(path)), cause_(std::move(cause)) {}

ModuleError::ModuleError(const tool::ToolError& error, const std::string& path)
    : ModuleError(KindOf(error.kind()), error.path().empty() ? path : error.path(), error.cause()) {}

const char* ModuleError::ClassName() const { return kClassNames[static_cast<size_t>(kind_)]; }

}  // namespace zv::python
