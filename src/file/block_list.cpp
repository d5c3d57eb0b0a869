/*
 * Holds the frame entries in a deque that grows at the tail and shrinks at the head. The sample
 * search bisects on endSample, so it needs entries appended in rising sample order; Append does
 * not check this.
 */
#include "file/block_list.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zv::file {

int32_t CBlockList::Append(const BlockEntry& entry) {
    // Keeps the count within int32_t, which Count and the returned index rely on.
    if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
    const int32_t index = Count();
    try {
        entries_.push_back(entry);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return index;
}

void CBlockList::RemoveHead() {
    if (!entries_.empty()) entries_.pop_front();
}

void CBlockList::Clear() {
    entries_.clear();
    current_ = 0;
}

const BlockEntry* CBlockList::At(int32_t i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return &entries_[static_cast<size_t>(i)];
}

const BlockEntry* CBlockList::FindSample(uint64_t sample) const {
    // The first entry that ends after the sample; it holds it unless empty.
    const auto it = std::upper_bound(entries_.begin(), entries_.end(), sample,
                                     [](uint64_t s, const BlockEntry& e) { return s < e.endSample; });
    // With frames covering 0-1151 and 1152-2303, sample 1152 passes the first, whose end is 1152,
    // and finds the second.
    if (it == entries_.end() || sample < it->firstSample) return nullptr;
    return &*it;
}

}  // namespace zv::file
