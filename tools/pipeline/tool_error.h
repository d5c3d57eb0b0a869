// How a command fails: a kind, the file concerned (none for a failure that
// concerns no file) and the cause. Usage errors end the tool with exit status
// 2, every other kind with 1; the Python extension picks its exception class
// by the kind.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace zv::tool {

enum class ErrorKind {
    kNotFound,       // the file cannot be opened: missing, unreadable, not a file to read
    kNotRecording,   // no reader takes the file
    kUnsupported,    // a recording of a kind or shape that is not handled; the cause says why
    kTruncated,      // the recording ends before the audio it declares
    kOutOfRange,     // a time or span outside the recording
    kCodecFailed,    // a codec refused its formats or its input
    kDenoiseFailed,  // no noise suppression channel, or the channel refused its input
    kWriteFailed,    // an output cannot be made or written
    kUsage,          // the command line asks for what cannot be
};

class ToolError : public std::runtime_error {
public:
    ToolError(ErrorKind kind, std::string path, std::string cause);

    ErrorKind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& cause() const { return cause_; }

private:
    ErrorKind kind_;
    std::string path_;
    std::string cause_;
};

// A usage error that concerns no file, or the one named.
class UsageError : public ToolError {
public:
    explicit UsageError(std::string cause, std::string path = "")
        : ToolError(ErrorKind::kUsage, std::move(path), std::move(cause)) {}
};

}  // namespace zv::tool
