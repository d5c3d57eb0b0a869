// The picture of one or more spectra one above the other under a title
// line: each with its name, a frequency axis in kHz from 0 to the stream's
// Nyquist frequency on the left, a time axis below and a colour bar of its
// dBFS scale on the right.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace zv::tool {

class SonogramImage {
public:
    static constexpr uint32_t kColumns = 800;  // plot width in pixels: time columns
    static constexpr uint32_t kRows = 384;     // plot height in pixels: frequency rows
    static constexpr float kRangeDb = 120;     // levels shown: 0 dBFS down to -kRangeDb

    SonogramImage(uint32_t panels, uint32_t rate, double durationSeconds, const std::string& title);
    // Draws panel `index` from dBFS values of kColumns × kRows cells (column
    // major, row 0 the highest frequency).
    void DrawPanel(uint32_t index, const std::string& name, const std::vector<float>& db);
    const RgbImage& image() const { return image_; }

    static uint32_t Width();
    static uint32_t Height(uint32_t panels);

private:
    uint32_t PlotTop(uint32_t index) const;
    void DrawFrequencyAxis(uint32_t top);
    void DrawTimeAxis(uint32_t top);
    void DrawColourBar(uint32_t top);

    uint32_t rate_;
    double duration_;
    RgbImage image_;
};

}  // namespace zv::tool
