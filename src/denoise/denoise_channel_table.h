// The process-wide table of denoise channels. A channel's slot number is the
// handle its caller holds. The table does no locking of its own: every use
// runs under the denoise lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "denoise/denoise_channel.h"

namespace zv::denoise {

class DenoiseChannelTable {
public:
    static constexpr int kSlots = 64;

    constexpr DenoiseChannelTable() = default;

    // Puts a new channel in the lowest free slot and returns the slot number,
    // or -1 when all slots are in use. A failed allocation leaves the slot free.
    int Open(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra);
    // The channel in an open slot; null for a number outside 0..63 or a free slot.
    DenoiseChannel* Find(int channel);
    // Destroys the channel of an open slot and frees the slot; anything else
    // leaves the table as it is.
    void Close(int channel);

private:
    struct Slot {
        std::unique_ptr<DenoiseChannel> channel;
        int32_t inUse = 0;
    };

    Slot* OpenSlot(int channel);

    std::array<Slot, kSlots> slots_{};
};

// The one table of the process, empty when the library is loaded.
DenoiseChannelTable& Channels();

}  // namespace zv::denoise
