// The readers' conversion stream: one conversion-service stream whose
// state runs on from call to call, so that a signal cut into buffers of any
// size converts to the same bytes as in one piece. A restart makes the next
// conversion begin from fresh state; the end flag flushes what the stream
// holds back.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

namespace zv::file {

class CAcmStream {
public:
    CAcmStream() = default;
    CAcmStream(const CAcmStream&) = delete;
    CAcmStream& operator=(const CAcmStream&) = delete;
    ~CAcmStream();

    // False, keeping the stream, when one is already open.
    bool OpenStream(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);
    // False when none is open or the service keeps it.
    bool CloseStream();
    bool IsOpen() const { return stream_ != nullptr; }
    // The next conversion starts from fresh state.
    void Restart() { restart_ = true; }
    // A copy of the state the decoder carries between whole units; null
    // when it carries none it can copy.
    std::unique_ptr<platform::AcmDriverState> SaveState() const;
    // The next conversion goes on from a state of SaveState (null: fresh
    // state), its first `preroll` frames decoded unseen.
    bool RestartFrom(const platform::AcmDriverState* state, uint32_t preroll);

    // Converts what fits; both counts are set (0 first). False when no
    // stream is open, a pointer is null with a non-zero length, or the
    // service fails. end: the signal ends with this input.
    bool Convert(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst, uint32_t dstLength,
                 uint32_t* dstUsed, bool end);
    // Replaces a destination byte count by the source bytes that yield it.
    bool SourceSizeFor(uint32_t* bytes) const;
    // Replaces a source byte count by the destination bytes that it yields.
    bool DestinationSizeFor(uint32_t* bytes) const;

private:
    platform::HACMSTREAM stream_ = nullptr;
    bool restart_ = true;
};

}  // namespace zv::file
