// Why the library's readers refused a file: told from the file's RIFF layout
// and, for its format record, by the library's own raw-data decoder, which
// takes a record exactly when the WAV reader does. The exports only say 0;
// this is what the tool and the Python package tell the user instead.
#pragma once

#include <string>

#include "input_file.h"
#include "tool_error.h"

namespace zv::tool {

struct Refusal {
    ErrorKind kind;     // unsupported, or not a recording (no such file or a damaged one)
    std::string cause;  // without the file's name
};

// The cause, without the file's name: "RIFX (big-endian) files are not
// supported", "no fmt chunk", "format tag 0x0161 (WMA) is not supported" ...
// A file that is no RIFF file at all is not a recording that any reader
// accepts; `readers` names the readers the caller tried.
Refusal RefusalCause(InputFile& file, const std::string& readers);

}  // namespace zv::tool
