#include "platform/mpeg/mpa_frame_finder.h"

#include <algorithm>
#include <cstring>

#include "platform/mpeg/id3v2_tag.h"

namespace zv::platform {

CMpaFrameFinder::CMpaFrameFinder() : window_(kWindowBytes) {}

void CMpaFrameFinder::Reset(int64_t position) {
    begin_ = end_ = scan_ = 0;
    position_ = searchStart_ = position;
    skip_ = 0;
    gap_ = false;
    // With a lock kept, the new position may lie inside audio data, so the first header found
    // there needs a second one behind it.
    confirmNext_ = locked_.has_value();
    gaveUp_ = false;
    ended_ = false;
}

void CMpaFrameFinder::ResetAtFrame(int64_t position) {
    Reset(position);
    confirmNext_ = false;
}

void CMpaFrameFinder::Resynchronise() {
    locked_.reset();
    // Bytes already handed out as frames are not searched again; accepted_ still restricts the new
    // search.
    scan_ = begin_;
    searchStart_ = position_;
    confirmNext_ = false;
    gaveUp_ = false;
}

size_t CMpaFrameFinder::Room() const {
    const size_t free = kWindowBytes - (end_ - begin_);
    return free < kMaxFeedBytes ? free : kMaxFeedBytes;
}

size_t CMpaFrameFinder::Feed(const uint8_t* data, size_t size) {
    // The rest of a tag passed over goes without being stored.
    const auto skipped = static_cast<size_t>(std::min<uint64_t>(skip_, size));
    // skip_ is above zero only while the window is empty, so position_ can advance here without
    // begin_.
    skip_ -= skipped;
    position_ += static_cast<int64_t>(skipped);
    data += skipped;
    size = std::min(size - skipped, Room());
    if (size == 0) return skipped;
    // Room() has ensured that the bytes fit in total; they are moved to the front only when the
    // space behind end_ is too short.
    if (kWindowBytes - end_ < size) {
        std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        // Taking frames does not advance scan_, so in a locked stream it may lie behind begin_.
        scan_ = scan_ > begin_ ? scan_ - begin_ : 0;
        begin_ = 0;
    }
    std::memcpy(window_.data() + end_, data, size);
    end_ += size;
    return skipped + size;
}

bool CMpaFrameFinder::NextFrame(MpaFrame* frame) {
    if (gaveUp_) return false;
    return locked_ ? NextLockedFrame(frame) : Synchronise(frame);
}

void CMpaFrameFinder::Drop(size_t count) {
    const size_t now = std::min(count, end_ - begin_);
    begin_ += now;
    position_ += static_cast<int64_t>(now);
    // A 300-byte tag with 120 bytes buffered empties the window and leaves 180 for Feed to
    // discard.
    skip_ += count - now;
    scan_ = std::max(scan_, begin_);
}

CMpaFrameFinder::Tag CMpaFrameFinder::PassTag(size_t i) {
    if (window_[i] != 'I') return Tag::kNone;
    const size_t available = end_ - i;
    // A possible tag cut off by the end of the buffer is worth waiting for only while more bytes
    // can still arrive.
    if (available < kId3v2HeaderBytes) return ended_ || WindowFull() ? Tag::kNone : Tag::kNeedMore;
    const auto length = Id3v2TagLength(window_.data() + i, available);
    if (!length) return Tag::kNone;
    Drop(i - begin_);
    Drop(*length);
    // The search now begins behind the tag, even if its rest is still to come, so that a single
    // frame after a tag can pass Confirm's first-byte test.
    searchStart_ = position_ + static_cast<int64_t>(skip_);
    return Tag::kPassed;
}

bool CMpaFrameFinder::Synchronise(MpaFrame* frame) {
    while (end_ - scan_ >= kMpaHeaderBytes) {
        const Tag tag = PassTag(scan_);
        if (tag == Tag::kNeedMore) return false;
        if (tag == Tag::kPassed) continue;
        MpaFrameHeader header;
        if (ParseMpaFrameHeader(window_.data() + scan_, &header) && (!accepted_ || header.SameStream(*accepted_))) {
            const Chain chain = Confirm(scan_, header);
            // scan_ stays on this candidate, and the next call tests it again with more bytes.
            if (chain == Chain::kNeedMore) return false;
            if (chain == Chain::kConfirmed) {
                locked_ = header;
                confirmNext_ = false;
                position_ += static_cast<int64_t>(scan_ - begin_);
                begin_ = scan_;
                TakeFrame(header, frame);
                return true;
            }
        }
        ++scan_;
    }
    // Without a lock only a tag frees space, so a full window means that its candidates have all
    // failed.
    if (WindowFull()) gaveUp_ = true;
    return false;
}

// Three headers of the candidate's stream, each where the frame before it
// ends. At the end of the input a shorter chain stands when its frames end
// there exactly (a few bytes less than a header may follow): from any
// candidate with one confirming header, and alone from the first byte
// searched (a file of one frame). A last frame cut off by the end counts
// by its header as one more confirming header, not as a frame: two whole
// frames before it stand anywhere, one only from the first byte searched.
// The candidate's own frame must be whole, so a lone header in the last
// bytes of tags or junk never counts.
CMpaFrameFinder::Chain CMpaFrameFinder::Confirm(size_t candidate, const MpaFrameHeader& first) const {
    size_t frameEnd = candidate + first.frameLength;
    for (int confirmed = 0; confirmed < kConfirmingHeaders; ++confirmed) {
        if (frameEnd > end_ || end_ - frameEnd < kMpaHeaderBytes) {
            if (!ended_) return WindowFull() ? Chain::kBroken : Chain::kNeedMore;
            const bool firstByte = position_ + static_cast<int64_t>(candidate - begin_) == searchStart_;
            if (frameEnd <= end_) return confirmed > 0 || firstByte ? Chain::kConfirmed : Chain::kBroken;
            // The frame whose header was confirmed last is cut off.
            return confirmed > 1 || (confirmed == 1 && firstByte) ? Chain::kConfirmed : Chain::kBroken;
        }
        MpaFrameHeader next;
        if (!ParseMpaFrameHeader(window_.data() + frameEnd, &next) || !next.SameStream(first)) return Chain::kBroken;
        frameEnd += next.frameLength;
    }
    return Chain::kConfirmed;
}

bool CMpaFrameFinder::LockedHeaderAt(size_t i, MpaFrameHeader* header) const {
    return ParseMpaFrameHeader(window_.data() + i, header) && header->SameStream(*locked_);
}

bool CMpaFrameFinder::NextLockedFrame(MpaFrame* frame) {
    while (end_ - begin_ >= kMpaHeaderBytes) {
        const Tag tag = PassTag(begin_);
        if (tag == Tag::kNeedMore) return false;
        if (tag == Tag::kPassed) {
            // confirmNext_ stays as it was: the tag's length tells where the audio resumes, unlike
            // a search byte by byte.
            gap_ = true;
            continue;
        }
        MpaFrameHeader header;
        if (LockedHeaderAt(begin_, &header)) {
            const size_t available = end_ - begin_;
            if (available < header.frameLength) {
                if (!ended_) return false;
                // Truncated: look on for a shorter frame.
            } else if (!confirmNext_) {
                TakeFrame(header, frame);
                return true;
            } else {
                // A header behind passed-over bytes, or after a reset, may
                // lie inside audio data: it counts when the next frame
                // follows at once, or the input ends with it.
                const size_t next = begin_ + header.frameLength;
                MpaFrameHeader following;
                if (end_ - next < kMpaHeaderBytes) {
                    if (!ended_) return false;
                    TakeFrame(header, frame);
                    return true;
                }
                if (LockedHeaderAt(next, &following)) {
                    TakeFrame(header, frame);
                    return true;
                }
            }
        }
        // No acceptable frame starts here. Moving a single byte keeps a true header inside the
        // rejected span within reach, but it must then be confirmed.
        ++begin_;
        ++position_;
        confirmNext_ = true;
        gap_ = true;
    }
    return false;
}

void CMpaFrameFinder::TakeFrame(const MpaFrameHeader& header, MpaFrame* frame) {
    // The frame is copied out because a later Feed may move or overwrite the window's bytes.
    std::memcpy(frame_.data(), window_.data() + begin_, header.frameLength);
    frame->header = header;
    frame->data = frame_.data();
    frame->length = header.frameLength;
    frame->position = position_;
    frame->afterGap = gap_;
    gap_ = false;
    begin_ += header.frameLength;
    position_ += header.frameLength;
    confirmNext_ = false;
}

}  // namespace zv::platform
