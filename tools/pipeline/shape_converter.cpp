/*
 * Counts the PCM bytes pushed through a codec stream and passes its output on through Deliver,
 * which is unlimited until Finish sets the exact length.
 */
#include "shape_converter.h"

#include <algorithm>
#include <vector>

#include "format_record.h"

namespace zv::tool {

namespace {

// PCM handed to one conversion.
constexpr uint32_t kConversionBytes = 1 << 20;
// Silence after the input that pushes out what the resampler holds back.
constexpr uint32_t kTailMilliseconds = 100;

}  // namespace

ShapeConverter::ShapeConverter(const PcmShape& from, const PcmShape& to)
    : from_(from), to_(to),
      stream_(AUDIO_CODEC_PCM, FormatRecord::Pcm(from), FormatRecord::Pcm(to), kConversionBytes, from.BlockAlign()) {}

void ShapeConverter::Push(const uint8_t* pcm, size_t length, const ByteSink& sink) {
    inputBytes_ += length;
    stream_.Push(pcm, length, [this, &sink](const uint8_t* b, size_t n) { Deliver(b, n, sink); });
}

void ShapeConverter::Finish(const ByteSink& sink) {
    const uint64_t frames = inputBytes_ / from_.BlockAlign();
    // Set before the silence goes in, which is not counted as input. Multiplying first keeps the
    // division exact to a frame: 441 frames from 44100 to 48000 Hz give 480.
    outputLimit_ = frames * to_.rate / from_.rate * to_.BlockAlign();
    // 8-bit PCM is unsigned, so its silence is the midpoint 128.
    const std::vector<uint8_t> silence(size_t{from_.BytesPerSecond()} * kTailMilliseconds / 1000,
                                       from_.bits == 8 ? 128 : 0);
    const ByteSink deliver = [this, &sink](const uint8_t* b, size_t n) { Deliver(b, n, sink); };
    stream_.Push(silence.data(), silence.size(), deliver);
    stream_.Finish(deliver);
}

void ShapeConverter::Deliver(const uint8_t* bytes, size_t length, const ByteSink& sink) {
    // The inner minimum keeps the difference at zero when Push has already delivered more than the
    // limit.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, outputLimit_ - std::min(outputLimit_, outputBytes_)));
    outputBytes_ += n;
    if (n > 0) sink(bytes, n);
}

}  // namespace zv::tool
