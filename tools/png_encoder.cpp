/*
 * Turns an RGB image into PNG bytes in memory with libpng's simplified write API, calling it
 * twice: once to learn the size, once to fill the buffer.
 */
#include "png_encoder.h"

#include <png.h>

#include <cstring>
#include <string>

#include "tool_error.h"

namespace zv::tool {

std::vector<uint8_t> EncodePng(const RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width();
    png.height = image.height();
    png.format = PNG_FORMAT_RGB;
    const png_int_32 stride = static_cast<png_int_32>(image.width() * 3);
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels().data(), stride, nullptr) == 0) {
        throw ToolError(std::string("PNG encoding failed: ") + png.message);
    }
    std::vector<uint8_t> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels().data(), stride, nullptr) == 0) {
        throw ToolError(std::string("PNG encoding failed: ") + png.message);
    }
    // The second call sets size to the bytes actually written, so the vector is cut to match.
    bytes.resize(size);
    return bytes;
}

}  // namespace zv::tool
