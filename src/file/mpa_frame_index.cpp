/*
 * Thins the frame positions to one in 32, so that a lookup is a single division.
 */
#include "file/mpa_frame_index.h"

#include <algorithm>

namespace zv::file {

void CMpaFrameIndex::Clear() {
    positions_.clear();
    positions_.shrink_to_fit();
    frames_ = 0;
}

void CMpaFrameIndex::Add(int64_t position) {
    if (frames_ % kFramesPerEntry == 0) positions_.push_back(position);
    ++frames_;
}

CMpaFrameIndex::Entry CMpaFrameIndex::EntryAtOrBefore(uint32_t frame) const {
    if (positions_.empty()) return {0, 0};
    // With 70 frames added the entries are 0, 32 and 64: frame 50 gives 32, frame 500 is held to
    // 64.
    const size_t i = std::min<size_t>(frame / kFramesPerEntry, positions_.size() - 1);
    return {static_cast<uint32_t>(i * kFramesPerEntry), positions_[i]};
}

}  // namespace zv::file
