// A 5 × 7 pixel font for the labels of the tool's images: digits, a few
// letters and the signs of times and frequencies.
#pragma once

#include <cstdint>
#include <string>

#include "rgb_image.h"

namespace zv::tool {

class BitmapFont {
public:
    static constexpr uint32_t kWidth = 5;
    static constexpr uint32_t kHeight = 7;
    static constexpr uint32_t kAdvance = kWidth + 1;

    static uint32_t TextWidth(const std::string& text) { return static_cast<uint32_t>(text.size()) * kAdvance; }
    // Draws text with its top left corner at (x, y); characters without a glyph stay blank.
    static void Draw(RgbImage& image, uint32_t x, uint32_t y, const std::string& text, Rgb colour);
};

}  // namespace zv::tool
