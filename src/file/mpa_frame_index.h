// The input positions of the audio frames of an MPEG audio stream, kept for
// one frame in every 32: frame-exact seeking walks the frame headers on
// from the nearest entry before the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::file {

class CMpaFrameIndex {
public:
    static constexpr uint32_t kFramesPerEntry = 32;

    struct Entry {
        uint32_t frame;
        int64_t position;
    };

    void Clear();
    // The next audio frame starts at this input position.
    void Add(int64_t position);
    // Done adding: gives back the spare capacity.
    void Finish() { positions_.shrink_to_fit(); }

    uint32_t Frames() const { return frames_; }
    // The entry for the latest indexed frame not after `frame`.
    Entry EntryAtOrBefore(uint32_t frame) const;
    size_t MemoryBytes() const { return positions_.capacity() * sizeof(int64_t); }

private:
    std::vector<int64_t> positions_;  // of frames 0, 32, 64, ...
    uint32_t frames_ = 0;
};

}  // namespace zv::file
