#include "file/decode_loop.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/format_tags.h"

namespace zv::file {

namespace {

constexpr uint32_t kMinPullBytes = 8192;  // source bytes of one pull, at least
// Frames of a pull whose decoded samples the buffer holds at once; the
// drivers keep what does not fit for the next conversion.
constexpr uint32_t kFramesHeld = 4;
constexpr uint64_t kAnyUnits = std::numeric_limits<uint64_t>::max();

}  // namespace

bool CDecodeLoop::Open(const WAVEFORMATEX& source, const WAVEFORMATEX& decoded, const SourceUnits& units,
                       uint32_t rate) {
    if (!stream_.OpenStream(source, decoded)) return false;
    units_ = units;
    frameBytes_ = std::max<uint32_t>(decoded.nBlockAlign, 1);
    uint64_t rawBytes = kMinPullBytes, decodedBytes = uint64_t{units.decodedBytes} * kFramesHeld;
    if (units.Fixed()) {
        const uint64_t perPull = (kMinPullBytes + units.bytes - 1) / units.bytes;
        rawBytes = perPull * units.bytes;
        decodedBytes = perPull * units.decodedBytes;
    }
    copiesSource_ = source.wFormatTag == core::kTagPcm && source.wBitsPerSample == 16 &&
                    source.nChannels == decoded.nChannels && source.nBlockAlign == frameBytes_ &&
                    source.nSamplesPerSec == decoded.nSamplesPerSec;
    checkpointUnits_ = units.stateful && units.Fixed() ? std::max<uint64_t>(rate / units.samples, 1) : 0;
    raw_.assign(static_cast<size_t>(rawBytes), 0);
    decoded_.assign(static_cast<size_t>(std::max<uint64_t>(decodedBytes / frameBytes_, 1) * frameBytes_), 0);
    Restart(0, 0, 0, nullptr, 0);
    return true;
}

void CDecodeLoop::Close() {
    stream_.CloseStream();
    raw_.clear();
    decoded_.clear();
    checkpoints_.clear();
    Restart(0, 0, 0, nullptr, 0);
}

uint32_t CDecodeLoop::Deliver(IUnitSource& input, uint8_t* dst, uint32_t size) {
    uint32_t done = 0;
    while (size - done >= frameBytes_) {
        if (copiesSource_ && Held() == 0 && HeldSource() == 0 && discard_ == 0 && !ended_) {
            const uint32_t n = PullStraight(input, dst + done, size - done);
            done += n;
            position_ += n / frameBytes_;
            if (n > 0) continue;
            if (!ended_) break;  // the source has nothing now
        }
        if ((Held() < frameBytes_ || discard_ > 0) && !Fill(input)) break;
        const uint32_t n = std::min(size - done, Held()) / frameBytes_ * frameBytes_;
        std::memcpy(dst + done, decoded_.data() + taken_, n);
        taken_ += n;
        done += n;
        position_ += n / frameBytes_;
    }
    return done;
}

// Pulls and decodes until a whole frame waits past the frames to drop;
// false when the source has nothing now, or has ended and is flushed.
bool CDecodeLoop::Fill(IUnitSource& input) {
    for (;;) {
        Discard();
        if (Held() >= frameBytes_) return true;
        Compact();
        bool starved = false;
        if (rawPos_ == rawLen_ && !ended_) {
            TakeCheckpoint();
            rawPos_ = 0;
            rawLen_ = PullUnits(input, raw_.data(), static_cast<uint32_t>(raw_.size()));
            starved = rawLen_ == 0 && !ended_;
        }
        const bool end = ended_ && rawPos_ == rawLen_;
        if (end && flushed_) return false;
        uint32_t used = 0, produced = 0;
        const bool ok = stream_.Convert(raw_.data() + rawPos_, rawLen_ - rawPos_, &used, decoded_.data() + valid_,
                                        static_cast<uint32_t>(decoded_.size()) - valid_, &produced, end);
        rawPos_ += used;
        valid_ += produced;
        if (starved && produced == 0) return false;
        if (end && (produced == 0 || !ok)) flushed_ = true;
        if (!ok || (used == 0 && produced == 0)) rawPos_ = rawLen_;
    }
}

// Source units into buffer; at the end of the source none, and the loop
// has ended.
uint32_t CDecodeLoop::PullUnits(IUnitSource& input, uint8_t* buffer, uint32_t room) {
    uint64_t first = 0, pulled = 0;
    const uint32_t got = input.Pull(buffer, room, UnitsToPull(), &first, &pulled);
    // Units taken out of order (raw access between reads) leave the
    // decoder in no state of a straight reading.
    if (first != nextUnit_) straight_ = false;
    nextUnit_ = first + pulled;
    if (got == 0 && input.Exhausted()) ended_ = true;
    return got;
}

// 16-bit PCM that is already the decoded format: pulled into the caller's
// buffer itself, in whole frames. The part of a frame that a piece of raw
// data ends in is carried to the front of the next pull; the end of the
// source drops it, as a conversion would.
uint32_t CDecodeLoop::PullStraight(IUnitSource& input, uint8_t* dst, uint32_t size) {
    std::memcpy(dst, raw_.data(), carried_);
    const uint32_t total = carried_ + PullUnits(input, dst + carried_, size / frameBytes_ * frameBytes_ - carried_);
    const uint32_t whole = total / frameBytes_ * frameBytes_;
    carried_ = total - whole;
    std::memcpy(raw_.data(), dst + whole, carried_);
    return whole;
}

void CDecodeLoop::Discard() {
    const uint64_t frames = std::min<uint64_t>(discard_, Held() / frameBytes_);
    taken_ += static_cast<uint32_t>(frames) * frameBytes_;
    discard_ -= frames;
}

// A part of a frame moves to the front of the buffer and waits for the rest.
void CDecodeLoop::Compact() {
    const uint32_t kept = Held();
    std::memmove(decoded_.data(), decoded_.data() + taken_, kept);
    valid_ = kept;
    taken_ = 0;
}

// Fixed units a pull may take: up to the next checkpoint of a stateful
// decoder, else any.
uint64_t CDecodeLoop::UnitsToPull() const {
    if (checkpointUnits_ == 0) return kAnyUnits;
    return checkpointUnits_ - nextUnit_ % checkpointUnits_;
}

void CDecodeLoop::TakeCheckpoint() {
    if (checkpointUnits_ == 0 || !straight_ || nextUnit_ == 0 || nextUnit_ % checkpointUnits_ != 0) return;
    const size_t i = static_cast<size_t>(nextUnit_ / checkpointUnits_);
    if (i < checkpoints_.size() && checkpoints_[i]) return;
    std::unique_ptr<platform::AcmDriverState> state = stream_.SaveState();
    if (!state) return;
    if (i >= checkpoints_.size()) checkpoints_.resize(i + 1);
    checkpoints_[i] = std::move(state);
}

void CDecodeLoop::Restart(uint64_t unit, uint64_t landing, uint64_t discard, const platform::AcmDriverState* state,
                          uint32_t preroll) {
    rawPos_ = rawLen_ = carried_ = 0;
    valid_ = taken_ = 0;
    ended_ = flushed_ = false;
    straight_ = true;
    nextUnit_ = unit;
    position_ = landing;
    discard_ = discard;
    if ((state == nullptr && preroll == 0) || !stream_.RestartFrom(state, preroll)) stream_.Restart();
}

std::optional<uint64_t> CDecodeLoop::Land(uint64_t unit, uint64_t landing) {
    const uint64_t unitStart = unit * units_.samples;
    if (checkpointUnits_ == 0) {
        Restart(unit, landing, landing - unitStart, nullptr, 0);
        return unit;
    }
    // The latest checkpoint at or before the unit; the start of the data
    // is one with fresh state.
    size_t i = static_cast<size_t>(std::min<uint64_t>(unit / checkpointUnits_, checkpoints_.size()));
    while (i > 0 && (i >= checkpoints_.size() || !checkpoints_[i])) --i;
    const uint64_t from = i * checkpointUnits_;
    // Decoding on from here is nearer, and keeps what is held.
    if (straight_ && !flushed_ && landing >= position_ && nextUnit_ >= from) {
        discard_ += landing - position_;
        position_ = landing;
        return std::nullopt;
    }
    Restart(from, landing, landing - from * units_.samples, i > 0 ? checkpoints_[i].get() : nullptr, 0);
    return from;
}

void CDecodeLoop::End(uint64_t landing) {
    Restart(nextUnit_, landing, 0, nullptr, 0);
    ended_ = flushed_ = true;
}

size_t CDecodeLoop::CheckpointBytes() const {
    size_t bytes = checkpoints_.capacity() * sizeof(checkpoints_[0]);
    for (const auto& c : checkpoints_) bytes += c ? c->Bytes() : 0;
    return bytes;
}

}  // namespace zv::file
