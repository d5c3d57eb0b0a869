#include "sonogram_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "bitmap_font.h"

namespace zv::tool {

namespace {

constexpr uint32_t kGap = 8;
constexpr uint32_t kTick = 5;
constexpr uint32_t kText = BitmapFont::kHeight;
// The title line above the panels.
constexpr uint32_t kTitleBand = kGap + kText + 2 * kGap;
// Around each plot: the panel's name above; the axis title, tick labels and
// ticks on the left; ticks, labels and axis title below; the colour bar and
// its scale on the right.
constexpr uint32_t kAbove = kText + kGap;
constexpr uint32_t kLeft = kGap + kText + kGap + 6 * BitmapFont::kAdvance + kTick + 4;
constexpr uint32_t kBelow = kTick + 4 + kText + kGap + kText + kGap;
constexpr uint32_t kBarGap = 24;
constexpr uint32_t kBarWidth = 20;
constexpr uint32_t kRight = kBarGap + kBarWidth + kTick + 4 + 4 * BitmapFont::kAdvance + kGap;
constexpr uint32_t kFrame = kAbove + kBelow;  // a panel's height beyond its plot
// The colour bar's scale steps in dB and the frequency axis's in Hz, the
// smallest that keeps the labels apart wins.
constexpr std::array<int, 4> kBarStepsDb = {10, 20, 40, 60};
constexpr std::array<uint32_t, 6> kFrequencySteps = {500, 1000, 2000, 5000, 10000, 20000};
constexpr Rgb kBackground = {255, 255, 255};
constexpr Rgb kInk = {0, 0, 0};
// Colour maps from quiet to loud. Dark: black, blue, purple, red, orange,
// yellow, white. Light: white, pale yellow, orange, red, purple, dark blue, black.
using ColourMap = std::array<Rgb, 7>;
constexpr ColourMap kDarkMap = {
    {{0, 0, 0}, {16, 0, 110}, {110, 0, 150}, {210, 0, 40}, {255, 110, 0}, {255, 220, 0}, {255, 255, 255}}};
constexpr ColourMap kLightMap = {
    {{255, 255, 255}, {255, 240, 170}, {250, 160, 60}, {215, 40, 40}, {120, 20, 110}, {30, 10, 80}, {0, 0, 0}}};
// Time tick steps in seconds, the smallest that gives at most ten ticks wins.
constexpr std::array<double, 18> kTimeSteps = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
                                               7200, 14400};

Rgb MapColour(const ColourMap& map, float level) {
    const float x = std::clamp(level, 0.0f, 1.0f) * (map.size() - 1);
    const size_t i = std::min(static_cast<size_t>(x), map.size() - 2);
    const float f = x - static_cast<float>(i);
    auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * f + 0.5f); };
    return {mix(map[i].r, map[i + 1].r), mix(map[i].g, map[i + 1].g), mix(map[i].b, map[i + 1].b)};
}

// "0.5", "12", "1:30", "1:00:00".
std::string TimeLabel(double seconds, double step) {
    char text[32];
    if (step < 1) {
        std::snprintf(text, sizeof(text), "%.1f", seconds);
    } else if (step < 60) {
        std::snprintf(text, sizeof(text), "%.0f", seconds);
    } else {
        const auto s = static_cast<long>(std::lround(seconds));
        if (s >= 3600) {
            std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        } else {
            std::snprintf(text, sizeof(text), "%ld:%02ld", s / 60, s % 60);
        }
    }
    return text;
}

// kHz without trailing zeros: "0.5", "4", "11.025", "22.05".
std::string KilohertzLabel(uint32_t hz) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%03u", hz / 1000, hz % 1000);
    std::string label = text;
    while (label.back() == '0') label.pop_back();
    if (label.back() == '.') label.pop_back();
    return label;
}

void Line(RgbImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) image.Set(x, y, kInk);
    }
}

// Text that fits `width` pixels, its start cut off.
std::string Fitted(const std::string& text, uint32_t width) {
    const size_t most = width / BitmapFont::kAdvance;
    if (text.size() <= most || most < 3) return text;
    return "..." + text.substr(text.size() - (most - 3));
}

}  // namespace

uint32_t SonogramImage::Width(uint32_t columns) { return kLeft + columns + kRight; }
uint32_t SonogramImage::Height(uint32_t rows, uint32_t panels) { return kTitleBand + (kFrame + rows) * panels; }

uint32_t SonogramImage::ColumnsFor(uint32_t width) {
    return width >= kLeft + kRight + kMinColumns ? width - kLeft - kRight : 0;
}

uint32_t SonogramImage::RowsFor(uint32_t height, uint32_t panels) {
    const uint32_t panel = height > kTitleBand && panels > 0 ? (height - kTitleBand) / panels : 0;
    return panel >= kFrame + kMinRows ? panel - kFrame : 0;
}

SonogramImage::SonogramImage(const SonogramStyle& style, uint32_t panels, uint32_t topHz, double startSeconds,
                             double durationSeconds, const std::string& title)
    : style_(style),
      top_hz_(topHz),
      start_(startSeconds),
      duration_(durationSeconds),
      image_(Width(style.columns), Height(style.rows, panels), kBackground) {
    BitmapFont::Draw(image_, kGap, kGap, Fitted(title, Width(style_.columns) - 2 * kGap), kInk);
}

uint32_t SonogramImage::PlotTop(uint32_t index) const {
    return kTitleBand + index * (kFrame + style_.rows) + kAbove;
}

Rgb SonogramImage::Colour(float level) const {
    return MapColour(style_.palette == SonogramPalette::kLight ? kLightMap : kDarkMap, level);
}

void SonogramImage::DrawPanel(uint32_t index, const std::string& name, const std::vector<float>& db) {
    const uint32_t top = PlotTop(index);
    const uint32_t columns = style_.columns, rows = style_.rows;
    for (uint32_t c = 0; c < columns; ++c) {
        for (uint32_t r = 0; r < rows; ++r) {
            image_.Set(kLeft + c, top + r, Colour((db[size_t{c} * rows + r] + style_.rangeDb) / style_.rangeDb));
        }
    }
    BitmapFont::Draw(image_, kLeft, top - kAbove, name, kInk);
    Line(image_, kLeft - 1, top, kLeft - 1, top + rows);
    Line(image_, kLeft - 1, top + rows, kLeft + columns, top + rows);
    DrawFrequencyAxis(top);
    DrawTimeAxis(top);
    DrawColourBar(top);
}

// Ticks every 0.5 to 5 kHz and the top frequency, labelled in kHz.
void SonogramImage::DrawFrequencyAxis(uint32_t top) {
    const uint32_t rows = style_.rows;
    const uint32_t bottom = top + rows;
    const uint32_t most = std::max(top_hz_, 1u);
    // The smallest step whose ticks stand two lines of text apart.
    uint32_t step = kFrequencySteps.back();
    for (const uint32_t hz : kFrequencySteps) {
        if (uint64_t{hz} * rows / most >= 2 * kText) {
            step = hz;
            break;
        }
    }
    auto mark = [&](uint32_t hz) {
        const uint32_t y = bottom - static_cast<uint32_t>(uint64_t{hz} * rows / most);
        Line(image_, kLeft - 1 - kTick, y, kLeft - 2, y);
        const std::string label = KilohertzLabel(hz);
        const uint32_t labelTop = std::min(y - std::min(y, kText / 2), bottom - kText / 2);
        BitmapFont::Draw(image_, kLeft - kTick - 4 - BitmapFont::TextWidth(label), labelTop, label, kInk);
    };
    // The ticks below the top one, as far as their labels stay clear of it.
    for (uint32_t hz = 0; hz < top_hz_ && uint64_t{top_hz_ - hz} * rows / most > kText + 2; hz += step) mark(hz);
    mark(top_hz_);
    const std::string title = BitmapFont::TextWidth("Frequency (kHz)") <= rows ? "Frequency (kHz)" : "kHz";
    BitmapFont::DrawUpwards(image_, kGap, top + (rows + BitmapFont::TextWidth(title)) / 2, title, kInk);
}

void SonogramImage::DrawTimeAxis(uint32_t top) {
    const uint32_t columns = style_.columns;
    const uint32_t bottom = top + style_.rows;
    // Steps for at most one tick per 80 pixels (ten on the default width).
    const double ticks = std::max(2.0, columns / 80.0);
    double step = kTimeSteps.back();
    for (const double s : kTimeSteps) {
        if (duration_ / s <= ticks) {
            step = s;
            break;
        }
    }
    const double end = start_ + duration_;
    const char* title = step < 60 ? "Time (s)" : end < 3600 ? "Time (m:s)" : "Time (h:m:s)";
    BitmapFont::Draw(image_, kLeft + (columns - BitmapFont::TextWidth(title)) / 2, bottom + kTick + 4 + kText + kGap,
                     title, kInk);
    if (duration_ <= 0) return;
    // Ticks at whole steps of the recording's own time; every label within
    // the plot's width, clear of the colour bar's caption.
    for (auto k = static_cast<int64_t>(std::ceil(start_ / step - 1e-9));; ++k) {
        const double t = static_cast<double>(k) * step;
        if (t > end + 1e-9) break;
        const auto x = kLeft + static_cast<uint32_t>(std::clamp<double>((t - start_) / duration_ * columns, 0, columns));
        Line(image_, x, bottom + 1, x, bottom + kTick);
        const std::string label = TimeLabel(t, step);
        const uint32_t width = BitmapFont::TextWidth(label);
        const uint32_t left = std::max(x - std::min(x, width / 2), kLeft - std::min(kLeft, width / 2));
        BitmapFont::Draw(image_, std::min(left, kLeft + columns - std::min(kLeft + columns, width)), bottom + kTick + 4,
                         label, kInk);
    }
}

// The colour scale from 0 dBFS at the top to -rangeDb at the bottom.
void SonogramImage::DrawColourBar(uint32_t top) {
    const uint32_t rows = style_.rows;
    const uint32_t left = kLeft + style_.columns + kBarGap;
    for (uint32_t r = 0; r < rows; ++r) {
        const Rgb colour = Colour(1.0f - static_cast<float>(r) / (rows - 1));
        for (uint32_t x = left; x < left + kBarWidth; ++x) image_.Set(x, top + r, colour);
    }
    const int range = static_cast<int>(style_.rangeDb);
    // The smallest step whose labels stand clear of each other.
    int stepDb = kBarStepsDb.back();
    for (const int db : kBarStepsDb) {
        if (int64_t{db} * rows / range >= kText + 4) {
            stepDb = db;
            break;
        }
    }
    for (int db = 0; db <= range; db += stepDb) {
        const uint32_t y = top + static_cast<uint32_t>(int64_t{db} * (rows - 1) / range);
        Line(image_, left + kBarWidth, y, left + kBarWidth + kTick - 1, y);
        const std::string label = db == 0 ? "0" : "-" + std::to_string(db);
        BitmapFont::Draw(image_, left + kBarWidth + kTick + 4, y - std::min(y, kText / 2), label, kInk);
    }
    BitmapFont::Draw(image_, left, top + rows + kTick + 4, "dBFS", kInk);
}

}  // namespace zv::tool
