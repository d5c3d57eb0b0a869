// What an encoder needs beyond the library itself: AAC encoding loads
// libavcodec on first use, and a system without it still does the rest.
#pragma once

#include <string>

#include "zidovave/zidovave.h"

namespace zv::tool {

// Why the codec of this type cannot encode on this system ("" when nothing
// it loads is missing).
std::string MissingEncoderLibrary(AudioCodecType type);

}  // namespace zv::tool
