#include "delivery_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/format_tags.h"

namespace zv::tool {

namespace {

struct FrameLength {
    uint16_t tag;
    uint32_t samples;
};

// Samples in one frame of the formats whose records do not tell it: MPEG
// audio at its longest (layers II and III of MPEG-1), AAC, AMR and AMR-WB.
constexpr std::array<FrameLength, 5> kFrameLengths = {{
    {core::kTagMpeg, 1152},
    {core::kTagMpegLayer3, 1152},
    {core::kTagAmrNarrowBand, 160},
    {core::kTagAmrWideBand, 320},
    {core::kTagAac, 1024},
}};
// Formats whose records carry the samples of a block as their first extra word:
// MS ADPCM, IMA ADPCM and GSM 6.10.
constexpr std::array<uint16_t, 3> kTagsWithSamplesPerBlock = {core::kTagMsAdpcm, core::kTagImaAdpcm,
                                                                core::kTagGsm610};
// MPEG audio without a record: a frame at its longest and at the lowest rate.
constexpr uint32_t kMpegFrameSamples = 1152;
constexpr uint32_t kMpegLowestRate = 8000;
// Durations are whole milliseconds, rounded down.
constexpr int64_t kRoundingMs = 1;

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The record's samples per block; 0 when it does not tell them.
uint32_t RecordedSamplesPerBlock(const FormatRecord& record) {
    const WAVEFORMATEX& f = record.fields();
    const std::vector<uint8_t>& bytes = record.bytes();
    const bool tells = std::find(kTagsWithSamplesPerBlock.begin(), kTagsWithSamplesPerBlock.end(), f.wFormatTag) !=
                       kTagsWithSamplesPerBlock.end();
    if (!tells || bytes.size() < sizeof(WAVEFORMATEX) + 2) return 0;
    return uint32_t{bytes[sizeof(WAVEFORMATEX)]} | uint32_t{bytes[sizeof(WAVEFORMATEX) + 1]} << 8;
}

// Samples of one block or frame of the source.
uint64_t BlockSamples(const FormatRecord& record) {
    const WAVEFORMATEX& f = record.fields();
    uint64_t samples = RecordedSamplesPerBlock(record);
    if (samples == 0 && f.nAvgBytesPerSec != 0) {
        samples = CeilDiv(uint64_t{f.nBlockAlign} * f.nSamplesPerSec, f.nAvgBytesPerSec);
    }
    for (const FrameLength& frame : kFrameLengths) {
        if (frame.tag == f.wFormatTag) samples = std::max<uint64_t>(samples, frame.samples);
    }
    return std::max<uint64_t>(samples, 1);
}

// How far a duration figured from the record's byte rate, a whole number,
// may stray from the one its blocks give (a block of 256 bytes and 505
// samples at 8000 Hz makes 4055.4 bytes a second, recorded as 4055).
int64_t ByteRateRoundingMs(const FormatRecord& record, int64_t durationMs) {
    const WAVEFORMATEX& f = record.fields();
    const uint32_t samplesPerBlock = RecordedSamplesPerBlock(record);
    if (samplesPerBlock == 0 || durationMs <= 0) return 0;
    const double exact = double(f.nBlockAlign) * f.nSamplesPerSec / samplesPerBlock;
    if (exact <= 0) return 0;
    // Never more than the whole duration, however odd the record.
    const double drift = std::min(std::fabs(exact - f.nAvgBytesPerSec) / exact, 1.0);
    return static_cast<int64_t>(std::ceil(drift * static_cast<double>(durationMs)));
}

// One block or frame, and what the byte rate's rounding adds over the duration.
int64_t SlackMs(const std::optional<FormatRecord>& source, int64_t durationMs) {
    if (!source || source->fields().nSamplesPerSec == 0) {
        return static_cast<int64_t>(CeilDiv(kMpegFrameSamples * 1000, kMpegLowestRate));
    }
    return static_cast<int64_t>(CeilDiv(BlockSamples(*source) * 1000, source->fields().nSamplesPerSec)) +
           ByteRateRoundingMs(*source, durationMs);
}

std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f s", static_cast<double>(ms) / 1000);
    return text;
}

}  // namespace

DeliveryCheck::DeliveryCheck(const std::optional<FormatRecord>& source, const PcmShape& read, int64_t durationMs,
                             int64_t startMs, std::optional<int64_t> lengthMs)
    : read_(read), startMs_(startMs), expectedEndMs_(durationMs), slackMs_(SlackMs(source, durationMs) + kRoundingMs) {
    if (durationMs >= 0 && lengthMs) expectedEndMs_ = std::min(durationMs, startMs + *lengthMs);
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
