// A 5 × 7 pixel font of the printable ASCII characters, drawn at twice its
// size, for the labels and titles of the tool's images.
#pragma once

#include <cstdint>
#include <string>

#include "rgb_image.h"

namespace zv::tool {

class BitmapFont {
public:
    static constexpr uint32_t kScale = 2;
    static constexpr uint32_t kWidth = 5 * kScale;
    static constexpr uint32_t kHeight = 7 * kScale;
    static constexpr uint32_t kAdvance = kWidth + kScale;

    static uint32_t TextWidth(const std::string& text) { return static_cast<uint32_t>(text.size()) * kAdvance; }
    // Draws text with its top left corner at (x, y); a byte outside printable ASCII shows as '?'.
    static void Draw(RgbImage& image, uint32_t x, uint32_t y, const std::string& text, Rgb colour);
    // Draws text turned a quarter anticlockwise, reading upwards from (x, bottom): its glyphs' tops face left.
    static void DrawUpwards(RgbImage& image, uint32_t x, uint32_t bottom, const std::string& text, Rgb colour);
};

}  // namespace zv::tool
