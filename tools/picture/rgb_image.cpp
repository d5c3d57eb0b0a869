/*
 * Stores pixels as packed r, g, b bytes without row padding, which EncodePng's stride relies on.
 */
#include "rgb_image.h"

namespace zv::tool {

RgbImage::RgbImage(uint32_t width, uint32_t height, Rgb background)
    : width_(width), height_(height), pixels_(size_t{width} * height * 3) {
    for (size_t i = 0; i < pixels_.size(); i += 3) {
        pixels_[i] = background.r;
        pixels_[i + 1] = background.g;
        pixels_[i + 2] = background.b;
    }
}

void RgbImage::Set(uint32_t x, uint32_t y, Rgb colour) {
    // Drawing past the right or bottom edge is clipped, so callers need not check.
    if (x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t{y} * width_ + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

}  // namespace zv::tool
