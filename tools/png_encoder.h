// PNG encoding of an RGB image through libpng (the only file that includes it).
#pragma once

#include <cstdint>
#include <vector>

#include "rgb_image.h"

namespace zv::tool {

// Throws ToolError when libpng fails.
std::vector<uint8_t> EncodePng(const RgbImage& image);

}  // namespace zv::tool
