// What the WAV reader pulls from a "data" chunk, format by format: the
// source unit (a sample frame, a block, a G.726 code group or a frame),
// its bytes and samples, whether the decoder carries state from unit to
// unit, and where a seek may land. One table holds the facts; the reading
// loop and the seeks look them up here.
#pragma once

#include <cstdint>
#include <functional>

#include "zidovave/zidovave.h"

namespace zv::file {

enum class UnitKind : uint8_t {
    kSampleFrame,  // one sample of every channel (PCM, IEEE float, G.711)
    kBlock,        // a block of fixed size and sample count (IMA and MS ADPCM, GSM 06.10)
    kCodeGroup,    // eight G.726 code words: as many bytes as a code has bits
    kAdtsFrame,    // an AAC frame of the frame index
    kMpegFrame,    // an MPEG audio frame, found by its header
};

struct SourceUnits {
    UnitKind kind = UnitKind::kSampleFrame;
    uint32_t bytes = 0;    // of a unit; for frames the most one may take
    uint32_t samples = 0;  // per channel of a unit; for frames the most
    bool stateful = false;    // the decoder carries state from unit to unit
    bool sampleSeek = false;  // a seek lands on its sample, not on the start of its unit
    uint32_t decodedBytes = 0;  // 16-bit PCM that one unit decodes to, at most

    bool Fixed() const { return kind != UnitKind::kAdtsFrame && kind != UnitKind::kMpegFrame; }
};

// Reads `count` bytes of a "data" chunk from `offset` into buffer; *got the
// bytes read, false on an error.
using DataReader = std::function<bool(uint64_t offset, uint8_t* buffer, uint32_t count, uint32_t* got)>;

// The units of a record (an extensible record as its sub-format). False
// for a format no driver reads and for records that no encoder writes,
// whose fields would size buffers beyond what the format can hold.
bool DescribeUnits(const WAVEFORMATEX& record, SourceUnits* units);

}  // namespace zv::file
