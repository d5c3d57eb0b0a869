#include "m4a_writer.h"
#include "tool_error.h"

namespace zv::tool {

// This build has no MP4 muxer.
std::unique_ptr<M4aWriter> M4aWriter::Open(OutputFile& out) {
    throw ToolError(ErrorKind::kUnsupported, out.path(), "this build writes no M4A files; .aac (ADTS) plays widely too");
}

}  // namespace zv::tool
