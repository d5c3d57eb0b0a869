#include "platform/mpeg/mpa_frame_finder.h"

#include <cstring>

namespace zv::platform {

CMpaFrameFinder::CMpaFrameFinder() : window_(kWindowBytes) {}

void CMpaFrameFinder::Reset(int64_t position) {
    begin_ = end_ = scan_ = 0;
    position_ = position;
    confirmNext_ = locked_.has_value();
    gaveUp_ = false;
    ended_ = false;
}

size_t CMpaFrameFinder::Room() const {
    const size_t free = kWindowBytes - (end_ - begin_);
    return free < kMaxFeedBytes ? free : kMaxFeedBytes;
}

size_t CMpaFrameFinder::Feed(const uint8_t* data, size_t size) {
    if (size > Room()) size = Room();
    if (size == 0) return 0;
    if (kWindowBytes - end_ < size) {
        std::memmove(window_.data(), window_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scan_ = scan_ > begin_ ? scan_ - begin_ : 0;
        begin_ = 0;
    }
    std::memcpy(window_.data() + end_, data, size);
    end_ += size;
    return size;
}

bool CMpaFrameFinder::NextFrame(MpaFrame* frame) {
    if (gaveUp_) return false;
    return locked_ ? NextLockedFrame(frame) : Synchronise(frame);
}

bool CMpaFrameFinder::Synchronise(MpaFrame* frame) {
    for (; end_ - scan_ >= kMpaHeaderBytes; ++scan_) {
        MpaFrameHeader header;
        if (!ParseMpaFrameHeader(window_.data() + scan_, &header)) continue;
        // Examined once the window holds room for three more frames of this
        // length, each behind a gap, and the last one's header.
        const size_t need = (header.frameLength + kMaxGap) * kConfirmingHeaders + kMpaHeaderBytes;
        if (end_ - scan_ < need && !ended_ && !WindowFull()) return false;
        const Chain chain = Confirm(scan_, header);
        if (chain == Chain::kNeedMore) return false;
        if (chain == Chain::kConfirmed) {
            locked_ = header;
            position_ += static_cast<int64_t>(scan_ - begin_);
            begin_ = scan_;
            TakeFrame(header, frame);
            return true;
        }
    }
    if (WindowFull()) gaveUp_ = true;
    return false;
}

CMpaFrameFinder::Chain CMpaFrameFinder::Confirm(size_t candidate, const MpaFrameHeader& first) const {
    size_t frameEnd = candidate + first.frameLength;
    for (int confirmed = 0; confirmed < kConfirmingHeaders; ++confirmed) {
        bool found = false;
        for (size_t at = frameEnd; at <= frameEnd + kMaxGap && !found; ++at) {
            if (end_ < at || end_ - at < kMpaHeaderBytes) {
                // The buffered bytes run out inside the gap. At the end of the
                // input a chain of complete frames that reaches it stands.
                if (ended_) return confirmed > 0 && frameEnd <= end_ ? Chain::kConfirmed : Chain::kBroken;
                return WindowFull() ? Chain::kBroken : Chain::kNeedMore;
            }
            MpaFrameHeader next;
            if (ParseMpaFrameHeader(window_.data() + at, &next) && next.SameStream(first)) {
                frameEnd = at + next.frameLength;
                found = true;
            }
        }
        if (!found) return Chain::kBroken;
    }
    return Chain::kConfirmed;
}

bool CMpaFrameFinder::LockedHeaderAt(size_t i, MpaFrameHeader* header) const {
    return ParseMpaFrameHeader(window_.data() + i, header) && header->SameStream(*locked_);
}

bool CMpaFrameFinder::NextLockedFrame(MpaFrame* frame) {
    for (; end_ - begin_ >= kMpaHeaderBytes; ++begin_, ++position_) {
        MpaFrameHeader header;
        if (!LockedHeaderAt(begin_, &header)) continue;
        const size_t available = end_ - begin_;
        if (available < header.frameLength) {
            if (ended_) continue;  // truncated: look on for a shorter frame
            return false;
        }
        if (confirmNext_) {
            // After a reset, a matching header inside the audio data is not
            // taken for a frame unless the next frame follows it at once.
            const size_t next = begin_ + header.frameLength;
            MpaFrameHeader following;
            if (end_ - next < kMpaHeaderBytes) {
                if (!ended_) return false;
            } else if (!LockedHeaderAt(next, &following)) {
                continue;
            }
            confirmNext_ = false;
        }
        TakeFrame(header, frame);
        return true;
    }
    return false;
}

void CMpaFrameFinder::TakeFrame(const MpaFrameHeader& header, MpaFrame* frame) {
    std::memcpy(frame_.data(), window_.data() + begin_, header.frameLength);
    frame->header = header;
    frame->data = frame_.data();
    frame->length = header.frameLength;
    frame->position = position_;
    begin_ += header.frameLength;
    position_ += header.frameLength;
}

}  // namespace zv::platform
