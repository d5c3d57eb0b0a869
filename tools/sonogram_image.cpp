/*
 * Paints spectra as colour plots stacked in one image. The constructor allocates the whole white
 * canvas, and each DrawPanel call fills the band picked by its index: cells first, then the title,
 * then the axes. Sample rate and duration are shared, so the panels carry identical scales.
 */
#include "sonogram_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "bitmap_font.h"

namespace zv::tool {

namespace {

// Margins around each plot.
constexpr uint32_t kLeft = 44;
constexpr uint32_t kRight = 16;
constexpr uint32_t kTop = 16;
constexpr uint32_t kBottom = 24;
constexpr uint32_t kTick = 4;
// Levels shown: 0 dB down to this, relative to the reference.
constexpr float kRangeDb = 90;
constexpr Rgb kBackground = {255, 255, 255};
constexpr Rgb kInk = {0, 0, 0};
// Colour map from quiet to loud: black, purple, red, orange, pale yellow.
constexpr std::array<Rgb, 5> kColourMap = {{{0, 0, 4}, {87, 16, 110}, {188, 55, 84}, {249, 142, 9}, {252, 255, 164}}};
// Time tick steps in seconds, the smallest that gives at most ten ticks wins.
constexpr std::array<double, 18> kTimeSteps = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600,
                                               7200, 14400};

// Interpolates linearly between the two map entries around the level. Capping i at 3 keeps i + 1
// inside the map: level 1 gives x = 4, i = 3, f = 1, which is the last colour.
Rgb Colour(float level) {
    const float x = std::clamp(level, 0.0f, 1.0f) * (kColourMap.size() - 1);
    const size_t i = std::min(static_cast<size_t>(x), kColourMap.size() - 2);
    const float f = x - static_cast<float>(i);
    auto mix = [f](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * f + 0.5f); };
    return {mix(kColourMap[i].r, kColourMap[i + 1].r), mix(kColourMap[i].g, kColourMap[i + 1].g),
            mix(kColourMap[i].b, kColourMap[i + 1].b)};
}

// "1.5s", "12s", "1:30", "1:00:00".
std::string TimeLabel(double seconds, double step) {
    char text[32];
    // The step picks the form as well as the time: with 30 s steps, 30 reads "30s" but 90 reads
    // "1:30".
    if (step < 1) {
        std::snprintf(text, sizeof(text), "%.1fs", seconds);
    } else if (step < 60 && seconds < 60) {
        std::snprintf(text, sizeof(text), "%.0fs", seconds);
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

// "500", "1k", "1.5k".
std::string FrequencyLabel(uint32_t hz) {
    char text[16];
    if (hz < 1000) {
        std::snprintf(text, sizeof(text), "%u", hz);
    } else if (hz % 1000 == 0) {
        std::snprintf(text, sizeof(text), "%uk", hz / 1000);
    } else {
        std::snprintf(text, sizeof(text), "%.1fk", hz / 1000.0);
    }
    return text;
}

}  // namespace

uint32_t SonogramImage::Width() { return kLeft + kColumns + kRight; }
uint32_t SonogramImage::PanelHeight() { return kTop + kRows + kBottom; }

SonogramImage::SonogramImage(uint32_t panels, uint32_t rate, double durationSeconds)
    : rate_(rate), duration_(durationSeconds), image_(Width(), PanelHeight() * panels, kBackground) {}

void SonogramImage::DrawPanel(uint32_t index, const std::string& title, const std::vector<float>& db,
                                 float referenceDb) {
    const uint32_t top = index * PanelHeight() + kTop;
    for (uint32_t c = 0; c < kColumns; ++c) {
        for (uint32_t r = 0; r < kRows; ++r) {
            // The reference maps to 1 and 90 dB below it to 0; Colour clamps values outside.
            const float level = (db[size_t{c} * kRows + r] - referenceDb + kRangeDb) / kRangeDb;
            image_.Set(kLeft + c, top + r, Colour(level));
        }
    }
    BitmapFont::Draw(image_, kLeft, top - BitmapFont::kHeight - 4, title, kInk);
    DrawAxes(top);
}

void SonogramImage::DrawAxes(uint32_t top) {
    const uint32_t bottom = top + kRows;
    for (uint32_t x = kLeft - 1; x <= kLeft + kColumns; ++x) image_.Set(x, bottom, kInk);
    for (uint32_t y = top; y <= bottom; ++y) image_.Set(kLeft - 1, y, kInk);

    // Frequency: ticks every 500 Hz up to 4 kHz, then 1, 2 or 5 kHz.
    const uint32_t nyquist = rate_ / 2;
    const uint32_t step = nyquist <= 4000 ? 500 : nyquist <= 8000 ? 1000 : nyquist <= 16000 ? 2000 : 5000;
    for (uint32_t hz = 0; hz <= nyquist; hz += step) {
        // Height grows upwards from bottom: with a Nyquist frequency of 8000 Hz, 1000 Hz lies 1000
        // * 256 / 8000 = 32 pixels above it.
        const uint32_t y = bottom - static_cast<uint32_t>(uint64_t{hz} * kRows / nyquist);
        for (uint32_t t = 1; t <= kTick; ++t) image_.Set(kLeft - 1 - t, y, kInk);
        const std::string label = FrequencyLabel(hz);
        const uint32_t labelTop = std::clamp<uint32_t>(y - BitmapFont::kHeight / 2, top - 3, bottom - BitmapFont::kHeight);
        BitmapFont::Draw(image_, kLeft - kTick - 3 - BitmapFont::TextWidth(label), labelTop, label, kInk);
    }
    BitmapFont::Draw(image_, kLeft - kTick - 3 - BitmapFont::TextWidth("Hz"), top - BitmapFont::kHeight - 4, "Hz", kInk);

    // Time.
    double tickStep = kTimeSteps.back();
    // Takes the first step that spans the duration in ten intervals or fewer: 95 s skips 5 (19
    // intervals) and takes 10. Beyond 40 hours none qualifies and 14400 stays.
    for (const double s : kTimeSteps) {
        if (duration_ / s <= 10) {
            tickStep = s;
            break;
        }
    }
    // The tick position divides by the duration, so without a positive one the time axis gets no
    // ticks.
    if (duration_ <= 0) return;
    for (int i = 0;; ++i) {
        const double t = i * tickStep;
        // The tolerance keeps a last tick that rounding pushes just past the end: 3 * 0.1 is
        // slightly more than 0.3.
        if (t > duration_ + 1e-9) break;
        const auto x = kLeft + static_cast<uint32_t>(std::min<double>(t / duration_ * kColumns, kColumns));
        for (uint32_t k = 1; k <= kTick; ++k) image_.Set(x, bottom + k, kInk);
        const std::string label = TimeLabel(t, tickStep);
        const uint32_t width = BitmapFont::TextWidth(label);
        // Centres the label on its tick but keeps it inside the image: the inner min stops
        // unsigned wrap at the left, and a 40 pixel label at x = 844 starts at 820, not 824.
        const uint32_t left = std::min(x - std::min(x, width / 2), Width() - width);
        BitmapFont::Draw(image_, left, bottom + kTick + 4, label, kInk);
    }
}

}  // namespace zv::tool
