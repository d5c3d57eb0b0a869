// The picture of one or more spectra one above the other, each with a
// title, a frequency axis in kHz on the left and a time axis below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.h"

namespace zv::tool {

class SonogramImage {
public:
    static constexpr uint32_t kColumns = 800;  // plot width in pixels: time columns
    static constexpr uint32_t kRows = 256;     // plot height in pixels: frequency rows

    SonogramImage(uint32_t panels, uint32_t rate, double durationSeconds);
    // Draws panel `index` from dB values of kColumns × kRows cells (column
    // major, row 0 the highest frequency), 0 dB at `referenceDb`.
    void DrawPanel(uint32_t index, const std::string& title, const std::vector<float>& db, float referenceDb);
    const RgbImage& image() const { return image_; }

    static uint32_t Width();
    static uint32_t PanelHeight();

private:
    void DrawAxes(uint32_t top);

    uint32_t rate_;
    double duration_;
    RgbImage image_;
};

}  // namespace zv::tool
