#include "delivery_check.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zv::tool {

namespace {

struct FrameLength {
    uint16_t tag;
    uint32_t samples;
};

// Samples in one frame of the formats whose records do not tell it: MPEG
// audio at its longest (layers II and III of MPEG-1), AAC, AMR and AMR-WB.
constexpr std::array<FrameLength, 5> kFrameLengths = {{
    {0x50, 1152},
    {0x55, 1152},
    {0x57, 160},
    {0x58, 320},
    {0x4147, 1024},
}};
// MPEG audio without a record: a frame at its longest and at the lowest rate.
constexpr uint32_t kMpegFrameSamples = 1152;
constexpr uint32_t kMpegLowestRate = 8000;
// Durations are whole milliseconds, rounded down.
constexpr int64_t kRoundingMs = 1;

int64_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<int64_t>((a + b - 1) / b); }

// Samples of one block or frame of the source.
uint64_t BlockSamples(const WAVEFORMATEX& f) {
    uint64_t samples = 1;
    if (f.nAvgBytesPerSec != 0) samples = CeilDiv(uint64_t{f.nBlockAlign} * f.nSamplesPerSec, f.nAvgBytesPerSec);
    for (const FrameLength& frame : kFrameLengths) {
        if (frame.tag == f.wFormatTag) samples = std::max<uint64_t>(samples, frame.samples);
    }
    return samples;
}

int64_t BlockMs(const std::optional<FormatRecord>& source) {
    if (!source || source->fields().nSamplesPerSec == 0) return CeilDiv(kMpegFrameSamples * 1000, kMpegLowestRate);
    const WAVEFORMATEX& f = source->fields();
    return CeilDiv(BlockSamples(f) * 1000, f.nSamplesPerSec);
}

std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f s", static_cast<double>(ms) / 1000);
    return text;
}

}  // namespace

DeliveryCheck::DeliveryCheck(const std::optional<FormatRecord>& source, const PcmShape& read, int32_t durationMs,
                             int64_t startMs, std::optional<int64_t> lengthMs)
    : read_(read), startMs_(startMs), expectedEndMs_(durationMs), slackMs_(BlockMs(source) + kRoundingMs) {
    if (durationMs >= 0 && lengthMs) expectedEndMs_ = std::min<int64_t>(durationMs, startMs + *lengthMs);
}

std::optional<std::string> DeliveryCheck::Shortfall(uint64_t delivered) const {
    if (expectedEndMs_ < 0) return std::nullopt;
    const int64_t endMs = startMs_ + static_cast<int64_t>(delivered * 1000 / read_.BytesPerSecond());
    const int64_t missingMs = expectedEndMs_ - endMs;
    if (missingMs <= slackMs_) return std::nullopt;
    return "the audio ends at " + Seconds(endMs) + " of " + Seconds(expectedEndMs_) + ": " +
           std::to_string(missingMs) + " ms missing";
}

}  // namespace zv::tool
