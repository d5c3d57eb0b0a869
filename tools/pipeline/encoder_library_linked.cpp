#include "encoder_library.h"

namespace zv::tool {

// Every encoder's library is linked into the library.
std::string MissingEncoderLibrary(AudioCodecType) { return ""; }

}  // namespace zv::tool
