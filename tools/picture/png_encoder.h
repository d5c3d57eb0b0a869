// PNG encoding of an RGB image through libpng (the only file that includes
// it), with text chunks of keyword and Latin-1 text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rgb_image.h"

namespace zv::tool {

using PngText = std::vector<std::pair<std::string, std::string>>;

// Throws ToolError when libpng fails.
std::vector<uint8_t> EncodePng(const RgbImage& image, const PngText& texts = {});

}  // namespace zv::tool
