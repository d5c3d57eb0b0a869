/*
 * Keeps an ordered index of frames and builds it from ADTS data through a sliding window. Each
 * pass tops up the window, parses the header at its front, appends an entry and shifts that frame
 * out, so the next pass begins where the frame ended. The running sample total gives these entries
 * adjoining, ascending ranges, which the bisecting lookup relies on.
 */
#include "file/block_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/adts_header.h"

namespace zv::file {

namespace {

// ADTS frames of the index: at most this long.
constexpr uint32_t kIndexWindowBytes = 3840;
constexpr uint32_t kAdtsSamplesPerBlock = 1024;

}  // namespace

int32_t CBlockList::Append(const BlockEntry& entry) {
    // Indexes are int32_t with -1 for failure, so growth stops where Count() could no longer hold
    // the size.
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
    // With entries covering samples 0 to 1023 and 1024 to 2047, sample 1024 passes over the first,
    // as 1024 < 1024 is false, and finds the second; sample 2048 gives null.
    if (it == entries_.end() || sample < it->firstSample) return nullptr;
    return &*it;
}

// Sync, frame length and raw blocks from the shared header parser; frames
// must lie inside the data.
bool CBlockList::IndexAdtsFrames(uint64_t size, const DataReader& read) {
    Clear();
    std::vector<uint8_t> window(kIndexWindowBytes);
    uint32_t held = 0;
    uint64_t offset = 0, total = 0, done = 0;
    for (;;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kIndexWindowBytes - held, size - done));
        uint32_t got = 0;
        // A failed read ends the index but keeps the frames found so far, and the result is still
        // true.
        if (want > 0 && !read(done, window.data() + held, want, &got)) break;
        held += got;
        done += got;
        if (held < core::kAdtsHeaderBytes + 1) break;
        const core::AdtsHeader header = core::ParseAdtsHeader(window.data(), held);
        const uint32_t length = header.frameLength;
        // A zero length would never advance the window; a length above held means the frame's
        // bytes are not all there.
        if (!header.sync || length < core::kAdtsHeaderBytes || length > held) break;
        const uint32_t samples = header.rawBlocks * kAdtsSamplesPerBlock;
        // A frame of two raw blocks that starts at sample 1024 holds 2048 samples and ends at
        // 3072.
        if (Append({Count(), static_cast<uint32_t>(offset), length, samples, total, total + samples}) < 0) {
            Clear();
            return false;
        }
        total += samples;
        offset += length;
        held -= length;
        std::memmove(window.data(), window.data() + length, held);
    }
    return true;
}

}  // namespace zv::file
