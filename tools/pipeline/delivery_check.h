// Whether a reading delivered a recording to its end. The audio may end
// before the duration the reader reports by up to one coding block or frame
// (the last one, partly filled), and for block formats by what rounding
// their byte rate to a whole number adds to the duration; more than that is
// audio lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "format_record.h"
#include "pcm_shape.h"

namespace zv::tool {

class DeliveryCheck {
public:
    // `source`: the recording's "fmt " record, none for MPEG audio; `read`:
    // the shape delivered; the reading starts at `startMs` and was meant to
    // last `lengthMs` (none: to the end).
    DeliveryCheck(const std::optional<FormatRecord>& source, const PcmShape& read, int64_t durationMs,
                  int64_t startMs, std::optional<int64_t> lengthMs);

    // For `delivered` bytes read: "the audio ends at 3.168 s of 4.168 s:
    // 1000 ms missing", or none when they reach within one block or frame
    // of the end.
    std::optional<std::string> Shortfall(uint64_t delivered) const;

private:
    PcmShape read_;
    int64_t startMs_;
    int64_t expectedEndMs_;  // -1 when the duration is unknown
    int64_t slackMs_;
};

}  // namespace zv::tool
