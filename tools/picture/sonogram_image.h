// The picture of one or more spectra one above the other under a title
// line: each with its name, a frequency axis in kHz from 0 to a top
// frequency (the stream's Nyquist frequency) on the left, a time axis below
// and a colour bar of its dBFS scale on the right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace zv::tool {

// Colours from quiet to loud: dark (black through blue, red and yellow to
// white), or light for printing (white through yellow, red and blue to black).
enum class SonogramPalette { kDark, kLight };

struct SonogramStyle {
    uint32_t columns = 800;  // plot width in pixels: time columns
    uint32_t rows = 384;     // plot height in pixels: frequency rows
    float rangeDb = 120;     // levels shown: 0 dBFS down to -rangeDb
    SonogramPalette palette = SonogramPalette::kDark;
};

class SonogramImage {
public:
    static constexpr uint32_t kMinColumns = 100;
    static constexpr uint32_t kMinRows = 64;

    // The time axis runs from `startSeconds` over `durationSeconds`.
    SonogramImage(const SonogramStyle& style, uint32_t panels, uint32_t topHz, double startSeconds,
                  double durationSeconds, const std::string& title);
    // Draws panel `index` from dBFS values of columns × rows cells (column
    // major, row 0 the highest frequency).
    void DrawPanel(uint32_t index, const std::string& name, const std::vector<float>& db);
    const RgbImage& image() const { return image_; }

    static uint32_t Width(uint32_t columns);
    static uint32_t Height(uint32_t rows, uint32_t panels);
    // The plot width and height that make an image of `width` × `height`
    // pixels (0 where that is too small for any plot).
    static uint32_t ColumnsFor(uint32_t width);
    static uint32_t RowsFor(uint32_t height, uint32_t panels);

private:
    uint32_t PlotTop(uint32_t index) const;
    Rgb Colour(float level) const;
    void DrawFrequencyAxis(uint32_t top);
    void DrawTimeAxis(uint32_t top);
    void DrawColourBar(uint32_t top);

    SonogramStyle style_;
    uint32_t top_hz_;
    double start_;
    double duration_;
    RgbImage image_;
};

}  // namespace zv::tool
