// The private records a call recording carries in its first "LIST" chunk:
// when it was made (the 16-byte start time) and its 112-byte "KTTZ" record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "recording.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

struct WavMetadata {
    std::optional<SYSTEMTIME> start;
    std::optional<std::array<uint8_t, KTTZ_RECORD_SIZE>> kttz;

    // The recording's records, or none when they are to be stripped.
    static WavMetadata From(const Recording& recording, bool strip) {
        if (strip) return {};
        return {recording.StartTime(), recording.Kttz()};
    }
    bool empty() const { return !start && !kttz; }
};

}  // namespace zv::tool
