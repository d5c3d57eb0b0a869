// An 8-bit RGB image, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::tool {

struct Rgb {
    uint8_t r, g, b;
};

class RgbImage {
public:
    RgbImage(uint32_t width, uint32_t height, Rgb background);
    // Ignores a point outside the image.
    void Set(uint32_t x, uint32_t y, Rgb colour);
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    uint32_t width_, height_;
    // Three bytes per pixel, row by row: in a 10-pixel-wide image, (2, 1) starts at (10 + 2) * 3 =
    // 36.
    std::vector<uint8_t> pixels_;
};

}  // namespace zv::tool
