// The reading loop of the WAV reader and of raw decoding, written once:
// pull source units, decode them through the first conversion stream,
// hand out whole sample frames of 16-bit PCM (the decoded format).
//
//   pull    the source copies the next units (a run of whole units while
//           they fit, for stateful formats not past the next checkpoint)
//   decode  the stream converts every byte pulled before anything more is
//           pulled; the end of the source flushes it once
//   hand    whole sample frames go out, after the frames a seek decodes
//           unseen to reach its landing
//
// Invariants: a partial sample frame is never handed out, it waits for the
// rest; the position advances only by the frames handed out; between two
// pulls the decoder has taken whole units, so the state copied there (a
// checkpoint, at most one second of audio from the one before) is the state
// of a straight reading before the unit pulled next. A conversion that fails
// or takes and yields nothing drops the rest of its pull, never the source.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "file/acm_stream.h"
#include "file/source_units.h"
#include "platform/acm/acm_driver.h"

namespace zv::file {

// Where the loop's source bytes come from: the "data" chunk of a file, or
// the caller's buffers of raw decoding.
class IUnitSource {
public:
    virtual ~IUnitSource() = default;
    // Copies up to `room` bytes of the next source units into buffer, of
    // fixed units at most `units` (a unit cut by the end of the data counts
    // as one); *first is the index of the first of them, *pulled how many
    // the bytes begin. 0: none now.
    virtual uint32_t Pull(uint8_t* buffer, uint32_t room, uint64_t units, uint64_t* first, uint64_t* pulled) = 0;
    // Nothing follows what was pulled: the signal ends there.
    virtual bool Exhausted() const = 0;
};

class CDecodeLoop {
public:
    // Opens the stream and sizes the buffers from what one unit decodes to.
    bool Open(const WAVEFORMATEX& source, const WAVEFORMATEX& decoded, const SourceUnits& units, uint32_t rate);
    void Close();

    // Up to size bytes of whole sample frames; the bytes handed out (0 when
    // the source has none now, or has ended and everything is out).
    uint32_t Deliver(IUnitSource& input, uint8_t* dst, uint32_t size);

    // Starts afresh with unit `unit` pulled next, from a decoder state (null:
    // fresh state) whose first `preroll` frames decode unseen; `discard`
    // sample frames are then dropped, and the next one handed out is
    // sample `landing`.
    void Restart(uint64_t unit, uint64_t landing, uint64_t discard, const platform::AcmDriverState* state,
                 uint32_t preroll);
    // A seek to sample `landing` of fixed unit `unit`: the unit to pull
    // next, or none when the loop decodes on unseen from where it stands
    // (a stateful decoder ahead of no nearer checkpoint).
    std::optional<uint64_t> Land(uint64_t unit, uint64_t landing);
    // The source has ended; sample `landing` is its end.
    void End(uint64_t landing);

    // Of the next sample frame handed out.
    uint64_t Position() const { return position_; }
    // The source ended and all of it is out.
    bool Ended() const { return flushed_ && Held() < frameBytes_; }
    // Pulled bytes not yet decoded, and decoded bytes not yet handed out.
    uint32_t HeldSource() const { return rawLen_ - rawPos_; }
    uint32_t Held() const { return valid_ - taken_; }
    bool DestinationSizeFor(uint32_t* bytes) const { return stream_.DestinationSizeFor(bytes); }
    size_t CheckpointBytes() const;

private:
    bool Fill(IUnitSource& input);
    uint32_t PullUnits(IUnitSource& input, uint8_t* buffer, uint32_t room);
    uint32_t PullStraight(IUnitSource& input, uint8_t* dst, uint32_t size);
    void Discard();
    void Compact();
    void TakeCheckpoint();
    uint64_t UnitsToPull() const;

    CAcmStream stream_;
    SourceUnits units_;
    uint32_t frameBytes_ = 1;
    bool copiesSource_ = false;  // the source is the decoded format: no conversion
    uint64_t checkpointUnits_ = 0;  // units between checkpoints; 0 none are kept
    std::vector<std::unique_ptr<platform::AcmDriverState>> checkpoints_;  // [i]: before unit i * checkpointUnits_

    std::vector<uint8_t> raw_;
    uint32_t rawPos_ = 0, rawLen_ = 0;
    uint32_t carried_ = 0;  // bytes of a frame at the front of raw_, for the next straight pull
    std::vector<uint8_t> decoded_;
    uint32_t valid_ = 0, taken_ = 0;
    bool ended_ = false;    // the source has nothing more
    bool flushed_ = false;  // the stream has handed out its tail
    uint64_t nextUnit_ = 0;  // fixed units pulled so far, from the start of the data
    bool straight_ = true;   // every unit since the restart was pulled in order
    uint64_t position_ = 0;
    uint64_t discard_ = 0;   // sample frames to drop before the position
};

}  // namespace zv::file
