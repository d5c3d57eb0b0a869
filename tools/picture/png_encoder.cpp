/*
 * Encodes the pixels in memory with libpng's simplified API, then splices hand-built text chunks
 * into the finished bytes. EncodePng gets each chunk from TextChunk, which uses PutBe32 for the
 * length and the CRC. Both are big-endian, as PNG requires.
 */
#include "png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "tool_error.h"

namespace zv::tool {

namespace {

// The signature and the IHDR chunk, which come first.
constexpr size_t kHeaderBytes = 8 + 4 + 4 + 13 + 4;

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A tEXt chunk: length, type, keyword, a zero byte, text, CRC of type and data.
std::vector<uint8_t> TextChunk(const std::string& keyword, const std::string& text) {
    std::vector<uint8_t> chunk;
    // The length counts the data alone: keyword "Title" with text "abc" gives 5 + 1 + 3 = 9.
    PutBe32(chunk, static_cast<uint32_t>(keyword.size() + 1 + text.size()));
    chunk.insert(chunk.end(), {'t', 'E', 'X', 't'});
    chunk.insert(chunk.end(), keyword.begin(), keyword.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), text.begin(), text.end());
    // Skips the four length bytes, which the CRC leaves out.
    PutBe32(chunk, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    return chunk;
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbImage& image, const PngText& texts) {
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width();
    png.height = image.height();
    png.format = PNG_FORMAT_RGB;
    const png_int_32 stride = static_cast<png_int_32>(image.width() * 3);
    png_alloc_size_t size = 0;
    // With a null buffer this only reports the size needed.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels().data(), stride, nullptr) == 0) {
        throw ToolError(ErrorKind::kWriteFailed, "", std::string("PNG encoding failed: ") + png.message);
    }
    std::vector<uint8_t> bytes(size);
    if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels().data(), stride, nullptr) == 0) {
        throw ToolError(ErrorKind::kWriteFailed, "", std::string("PNG encoding failed: ") + png.message);
    }
    bytes.resize(size);
    // Each chunk goes in at the same offset, 33, pushing earlier ones back, so walking in reverse
    // leaves them in the order of `texts`.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        const std::vector<uint8_t> chunk = TextChunk(it->first, it->second);
        bytes.insert(bytes.begin() + kHeaderBytes, chunk.begin(), chunk.end());
    }
    return bytes;
}

}  // namespace zv::tool
