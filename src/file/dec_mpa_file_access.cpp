/*
 * Reads the input through the callbacks and tracks position, end and error itself. Read and Skip
 * first take what the rewind buffer still holds and then go to the callback. While a mark is held,
 * bytes from the callback are also copied into that buffer, and releasing the mark with rewind
 * moves the read offset back over them.
 */
#include "file/dec_mpa_file_access.h"

#include <algorithm>
#include <cstring>

#include "file/mpa_status.h"

namespace zv::file {

namespace {

constexpr int32_t kSeekSkipAbove = 1024;  // longer skips seek when they can
constexpr size_t kScratchBytes = 8192;
constexpr size_t kRewindGrowth = 8192;

}  // namespace

CDecMPAFileAccess::CDecMPAFileAccess(const MpaCallbacks& callbacks, void* user)
    : callbacks_(callbacks), user_(user) {
    position_ = std::max<int64_t>(callbacks_.tell(user_), 0);
}

int32_t CDecMPAFileAccess::TakeRewound(uint8_t* buffer, int32_t count) {
    const size_t n = std::min(static_cast<size_t>(count), fill_ - readOffset_);
    if (buffer != nullptr && n > 0) std::memcpy(buffer, rewind_.data() + readOffset_, n);
    readOffset_ += n;
    position_ += static_cast<int64_t>(n);
    // Replayed bytes are discarded when no mark is held. Under a mark they must stay, because the
    // mark is an offset into this buffer.
    if (readOffset_ == fill_ && markDepth_ == 0) fill_ = readOffset_ = 0;
    return static_cast<int32_t>(n);
}

int32_t CDecMPAFileAccess::ReadInput(uint8_t* buffer, int32_t count) {
    const int32_t r = std::min(callbacks_.read(user_, buffer, count), count);
    if (r < 0) return -1;
    // The end is noticed by a short read: a read that gets exactly the last bytes leaves eof_
    // false until the next one.
    if (r < count) eof_ = true;
    position_ += r;
    if (markDepth_ > 0) Keep(buffer, static_cast<size_t>(r));
    return r;
}

void CDecMPAFileAccess::Keep(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    // Both callers drain the replayed bytes before reading input, so readOffset_ equals fill_ here
    // and nothing unread is overwritten. Growth is in whole steps: 4096 bytes into an empty buffer
    // make it 8192.
    if (rewind_.size() - readOffset_ < count) {
        const size_t shortfall = count - (rewind_.size() - readOffset_);
        rewind_.resize(rewind_.size() + (shortfall + kRewindGrowth - 1) / kRewindGrowth * kRewindGrowth);
    }
    std::memcpy(rewind_.data() + readOffset_, bytes, count);
    readOffset_ += count;
    fill_ = readOffset_;
}

int32_t CDecMPAFileAccess::Read(uint8_t* buffer, int32_t count) {
    if (count <= 0) return 0;
    const int32_t n = TakeRewound(buffer, count);
    if (n == count) return n;
    const int32_t r = ReadInput(buffer + n, count - n);
    if (r < 0) {
        error_ = MPA_ERR_READ;
        return -1;
    }
    return n + r;
}

int32_t CDecMPAFileAccess::Skip(int32_t count) {
    if (count <= 0) return 0;
    int32_t skipped = TakeRewound(nullptr, count);
    int32_t remaining = count - skipped;
    bool seekFailed = false;
    // Under a mark the bytes passed over must be kept for rewinding, so they are read rather than
    // seeked across.
    if (remaining > kSeekSkipAbove && CanSeek() && markDepth_ == 0) {
        const int64_t length = GetLength();
        if (length >= 0) {
            // The seek stops at the known length and the loop below reads on, so that the end is
            // met. Skipping 5000 with 3000 left seeks 3000, reads nothing more, sets eof_ and
            // returns 3000.
            const int32_t k = static_cast<int32_t>(std::clamp<int64_t>(length - position_, 0, remaining));
            if (callbacks_.seek(user_, position_ + k) != 0) {
                position_ += k;
                skipped += k;
                remaining -= k;
            } else {
                seekFailed = true;
            }
        }
    }
    if (remaining > 0 && scratch_.empty()) scratch_.resize(kScratchBytes);
    while (remaining > 0 && !eof_) {
        const int32_t piece = std::min<int32_t>(remaining, static_cast<int32_t>(kScratchBytes));
        const int32_t r = ReadInput(scratch_.data(), piece);
        if (r < 0) {
            error_ = seekFailed ? MPA_ERR_SEEK : MPA_ERR_READ;
            return -1;
        }
        skipped += r;
        remaining -= r;
    }
    return skipped;
}

bool CDecMPAFileAccess::Seek(int64_t position) {
    if (position == position_) return true;
    if (markDepth_ > 0 || !CanSeek()) return false;
    if (callbacks_.seek(user_, position) == 0) {
        error_ = MPA_ERR_SEEK;
        return false;
    }
    // The input goes on from there: kept bytes and a met end belong to the old place.
    position_ = position;
    eof_ = false;
    fill_ = readOffset_ = 0;
    return true;
}

int64_t CDecMPAFileAccess::GetLength() {
    if (callbacks_.size == nullptr) return -1;
    return std::max<int64_t>(callbacks_.size(user_), -1);
}

size_t CDecMPAFileAccess::Mark() {
    ++markDepth_;
    return readOffset_;
}

void CDecMPAFileAccess::ReleaseMark(size_t mark, bool rewind) {
    if (markDepth_ < 1) return;
    if (rewind && mark <= readOffset_) {
        position_ -= static_cast<int64_t>(readOffset_ - mark);
        // Bytes lie ahead again, so the end has to be met anew.
        if (readOffset_ != mark) eof_ = false;
        readOffset_ = mark;
    }
    --markDepth_;
}

}  // namespace zv::file
