// Finds the frames of an MPEG audio stream in bytes fed to it piece by
// piece. It synchronises on a header that three further headers confirm,
// each exactly where the frame before it ends, then locks the stream's
// layer, version, sampling frequency and single-channel mode: later frames
// must match them. Inside a locked stream, bytes that do not start such a
// frame are passed over one by one, and a header found behind them counts
// only when the next frame follows it at once. ID3v2 tags are passed over
// whole, wherever they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/mpeg/mpa_frame_header.h"

namespace zv::platform {

struct MpaFrame {
    MpaFrameHeader header;
    const uint8_t* data = nullptr;  // the whole frame, valid until the finder is called again
    uint32_t length = 0;
    int64_t position = 0;  // input position of the frame's first byte
    bool afterGap = false;  // bytes or a tag were passed over since the frame before it
};

class CMpaFrameFinder {
public:
    static constexpr size_t kWindowBytes = 64 * 1024;
    static constexpr size_t kMaxFeedBytes = 4096;
    static constexpr int kConfirmingHeaders = 3;

    CMpaFrameFinder();

    // Drops every buffered byte and the end of input; the next byte fed
    // stands at the input position given. Locked parameters stay, and the
    // next frame must then be confirmed by a matching header right after it
    // (or by the end of the input). Before a lock the search starts afresh.
    void Reset(int64_t position);
    // As Reset, for a position known to start a frame of the locked stream:
    // the header there is taken without confirmation.
    void ResetAtFrame(int64_t position);
    // Drops the lock and searches the buffered bytes afresh.
    void Resynchronise();
    // Synchronises only on frames of this header's stream (SameStream).
    void AcceptOnly(const MpaFrameHeader& stream) { accepted_ = stream; }
    // Bytes Feed stores now (at most 4096).
    size_t Room() const;
    // Takes up to Room() bytes (more while it passes over a tag); returns
    // how many it took.
    size_t Feed(const uint8_t* data, size_t size);
    // No byte follows those fed: a stream shorter than the confirmation
    // needs is accepted when its frames chain exactly to the end or to a
    // last frame cut off by it; a truncated last frame is dropped.
    void EndInput() { ended_ = true; }

    // The next complete frame. False when more bytes are needed, after the
    // end of input, or once the search gave up.
    bool NextFrame(MpaFrame* frame);

    // The window filled without synchronisation; only a reset ends this.
    bool GaveUp() const { return gaveUp_; }
    bool Synchronised() const { return locked_.has_value(); }
    bool InputEnded() const { return ended_; }

private:
    enum class Chain { kConfirmed, kBroken, kNeedMore };
    enum class Tag { kNone, kPassed, kNeedMore };

    bool Synchronise(MpaFrame* frame);
    Chain Confirm(size_t candidate, const MpaFrameHeader& first) const;
    bool NextLockedFrame(MpaFrame* frame);
    // A header of the locked stream at window index i.
    bool LockedHeaderAt(size_t i, MpaFrameHeader* header) const;
    // Passes over an ID3v2 tag starting at window index i, with the bytes before it.
    Tag PassTag(size_t i);
    void Drop(size_t count);
    bool WindowFull() const { return end_ - begin_ == kWindowBytes; }
    void TakeFrame(const MpaFrameHeader& header, MpaFrame* frame);

    std::vector<uint8_t> window_;
    size_t begin_ = 0;  // first buffered byte
    size_t end_ = 0;    // after the last buffered byte
    size_t scan_ = 0;   // next candidate while not synchronised
    int64_t position_ = 0;  // input position of window_[begin_]
    int64_t searchStart_ = 0;  // input position the search began at, after a reset or a tag
    uint64_t skip_ = 0;     // bytes of a tag still to come and be dropped
    std::optional<MpaFrameHeader> locked_;
    std::optional<MpaFrameHeader> accepted_;
    bool confirmNext_ = false;
    bool gap_ = false;
    bool gaveUp_ = false;
    bool ended_ = false;
    std::array<uint8_t, kMpaMaxFrameLength + kMpaHeaderBytes> frame_{};
};

}  // namespace zv::platform
