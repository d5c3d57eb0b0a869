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
constexpr uint32_t kPanelHeight = kAbove + SonogramImage::kRows + kBelow;
// The colour bar's scale steps.
constexpr int kBarStepDb = 20;
constexpr Rgb kBackground = {255, 255, 255};
constexpr Rgb kInk = {0, 0, 0};
// Colour map from quiet to loud: black, blue, purple, red, orange, yellow, white.
constexpr std::array<Rgb, 7> kColourMap = {
    {{0, 0, 0}, {16, 0, 110}, {110, 0, 150}, {210, 0, 40}, {255, 110, 0}, {255, 220, 0}, {255, 255, 255}}};
// Time tick steps in seconds, the smallest that gives at most ten ticks wins.
constexpr std::array<double, 18> kTimeSteps = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
                                               7200, 14400};

Rgb Colour(float level) {
    const float x = std::clamp(level, 0.0f, 1.0f) * (kColourMap.size() - 1);
    const size_t i = std::min(static_cast<size_t>(x), kColourMap.size() - 2);
    const float f = x - static_cast<float>(i);
    auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * f + 0.5f); };
    return {mix(kColourMap[i].r, kColourMap[i + 1].r), mix(kColourMap[i].g, kColourMap[i + 1].g),
            mix(kColourMap[i].b, kColourMap[i + 1].b)};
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

uint32_t SonogramImage::Width() { return kLeft + kColumns + kRight; }
uint32_t SonogramImage::Height(uint32_t panels) { return kTitleBand + kPanelHeight * panels; }

SonogramImage::SonogramImage(uint32_t panels, uint32_t rate, double durationSeconds, const std::string& title)
    : rate_(rate), duration_(durationSeconds), image_(Width(), Height(panels), kBackground) {
    BitmapFont::Draw(image_, kGap, kGap, Fitted(title, Width() - 2 * kGap), kInk);
}

uint32_t SonogramImage::PlotTop(uint32_t index) const { return kTitleBand + index * kPanelHeight + kAbove; }

void SonogramImage::DrawPanel(uint32_t index, const std::string& name, const std::vector<float>& db) {
    const uint32_t top = PlotTop(index);
    for (uint32_t c = 0; c < kColumns; ++c) {
        for (uint32_t r = 0; r < kRows; ++r) {
            image_.Set(kLeft + c, top + r, Colour((db[size_t{c} * kRows + r] + kRangeDb) / kRangeDb));
        }
    }
    BitmapFont::Draw(image_, kLeft, top - kAbove, name, kInk);
    Line(image_, kLeft - 1, top, kLeft - 1, top + kRows);
    Line(image_, kLeft - 1, top + kRows, kLeft + kColumns, top + kRows);
    DrawFrequencyAxis(top);
    DrawTimeAxis(top);
    DrawColourBar(top);
}

// Ticks every 0.5 to 5 kHz and the Nyquist frequency at the top, labelled in kHz.
void SonogramImage::DrawFrequencyAxis(uint32_t top) {
    const uint32_t bottom = top + kRows;
    const uint32_t nyquist = rate_ / 2;
    const uint32_t step = nyquist <= 4000 ? 500 : nyquist <= 8000 ? 1000 : nyquist <= 24000 ? 2000 : 5000;
    auto mark = [&](uint32_t hz) {
        const uint32_t y = bottom - static_cast<uint32_t>(uint64_t{hz} * kRows / std::max(nyquist, 1u));
        Line(image_, kLeft - 1 - kTick, y, kLeft - 2, y);
        const std::string label = KilohertzLabel(hz);
        const uint32_t labelTop = std::min(y - std::min(y, kText / 2), bottom - kText / 2);
        BitmapFont::Draw(image_, kLeft - kTick - 4 - BitmapFont::TextWidth(label), labelTop, label, kInk);
    };
    // The ticks below the top one, as far as their labels stay clear of it.
    for (uint32_t hz = 0; hz < nyquist && uint64_t{nyquist - hz} * kRows / nyquist > kText + 2; hz += step) mark(hz);
    mark(nyquist);
    const std::string title = "Frequency (kHz)";
    BitmapFont::DrawUpwards(image_, kGap, top + (kRows + BitmapFont::TextWidth(title)) / 2, title, kInk);
}

void SonogramImage::DrawTimeAxis(uint32_t top) {
    const uint32_t bottom = top + kRows;
    double step = kTimeSteps.back();
    for (const double s : kTimeSteps) {
        if (duration_ / s <= 10) {
            step = s;
            break;
        }
    }
    const char* title = step < 60 ? "Time (s)" : duration_ < 3600 ? "Time (m:s)" : "Time (h:m:s)";
    BitmapFont::Draw(image_, kLeft + (kColumns - BitmapFont::TextWidth(title)) / 2, bottom + kTick + 4 + kText + kGap,
                     title, kInk);
    if (duration_ <= 0) return;
    for (int i = 0;; ++i) {
        const double t = i * step;
        if (t > duration_ + 1e-9) break;
        const auto x = kLeft + static_cast<uint32_t>(std::min<double>(t / duration_ * kColumns, kColumns));
        Line(image_, x, bottom + 1, x, bottom + kTick);
        const std::string label = TimeLabel(t, step);
        const uint32_t width = BitmapFont::TextWidth(label);
        BitmapFont::Draw(image_, std::min(x - std::min(x, width / 2), kLeft + kColumns - width / 2),
                         bottom + kTick + 4, label, kInk);
    }
}

// The colour scale from 0 dBFS at the top to -kRangeDb at the bottom.
void SonogramImage::DrawColourBar(uint32_t top) {
    const uint32_t left = kLeft + kColumns + kBarGap;
    for (uint32_t r = 0; r < kRows; ++r) {
        const Rgb colour = Colour(1.0f - static_cast<float>(r) / (kRows - 1));
        for (uint32_t x = left; x < left + kBarWidth; ++x) image_.Set(x, top + r, colour);
    }
    for (int db = 0; db <= static_cast<int>(kRangeDb); db += kBarStepDb) {
        const uint32_t y = top + static_cast<uint32_t>(db * (kRows - 1) / static_cast<int>(kRangeDb));
        Line(image_, left + kBarWidth, y, left + kBarWidth + kTick - 1, y);
        const std::string label = db == 0 ? "0" : "-" + std::to_string(db);
        BitmapFont::Draw(image_, left + kBarWidth + kTick + 4, y - std::min(y, kText / 2), label, kInk);
    }
    BitmapFont::Draw(image_, left, top + kRows + kTick + 4, "dBFS", kInk);
}

}  // namespace zv::tool
