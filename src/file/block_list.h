// Index of the frames of a "data" chunk: where each frame lies and which
// samples it decodes to. Entries sit in order of their samples, so the
// frame of a sample is found by bisection.
#pragma once

#include <cstdint>
#include <deque>

#include "file/source_units.h"

namespace zv::file {

struct BlockEntry {
    int32_t index;        // position in the list, from 0
    uint32_t offset;      // byte offset from the start of the chunk's data
    uint32_t length;      // frame bytes
    uint32_t samples;     // samples per channel the frame decodes to
    uint64_t firstSample; // samples before this frame
    uint64_t endSample;   // firstSample + samples
};

class CBlockList {
public:
    // Appends at the tail; the new entry's index, or -1 (list unchanged)
    // when no room can be had.
    int32_t Append(const BlockEntry& entry);
    void RemoveHead();
    void Clear();
    // Null past the end.
    const BlockEntry* At(int32_t i) const;
    // The entry with firstSample <= sample < endSample, or null.
    const BlockEntry* FindSample(uint64_t sample) const;
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    int32_t CurrentIndex() const { return current_; }
    // Replaces the entries by the ADTS frames one after the other from the
    // start of `size` bytes of data, up to the first place that is no frame
    // of at most 3840 bytes; false when an entry cannot be stored.
    bool IndexAdtsFrames(uint64_t size, const DataReader& read);
    void SetCurrentIndex(int32_t i) { current_ = i; }

private:
    std::deque<BlockEntry> entries_;
    int32_t current_ = 0;
};

}  // namespace zv::file
