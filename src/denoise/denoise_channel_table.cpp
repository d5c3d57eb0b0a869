/*
 * Keeps denoise channels in fixed slots: Open claims one, while Find and Close both resolve a
 * number through OpenSlot, and a closed number can be handed out again.
 */
#include "denoise/denoise_channel_table.h"

namespace zv::denoise {

namespace {

// Constant-initialised, so it is empty before any static constructor runs.
DenoiseChannelTable g_channels;

}  // namespace

DenoiseChannelTable& Channels() { return g_channels; }

int DenoiseChannelTable::Open(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra) {
    for (int number = 0; number < kSlots; ++number) {
        Slot& slot = slots_[number];
        if (slot.inUse != 0) continue;
        // Built before inUse is set, so an exception thrown here leaves the slot free for the next
        // Open.
        slot.channel = std::make_unique<DenoiseChannel>(samplesPerSec, bitsPerSample, extra);
        slot.inUse = 1;
        return number;
    }
    return -1;
}

DenoiseChannelTable::Slot* DenoiseChannelTable::OpenSlot(int channel) {
    if (channel < 0 || channel >= kSlots) return nullptr;
    Slot& slot = slots_[channel];
    return slot.inUse != 0 ? &slot : nullptr;
}

DenoiseChannel* DenoiseChannelTable::Find(int channel) {
    Slot* slot = OpenSlot(channel);
    return slot != nullptr ? slot->channel.get() : nullptr;
}

void DenoiseChannelTable::Close(int channel) {
    Slot* slot = OpenSlot(channel);
    if (slot == nullptr) return;
    // Destroys the channel now, so pointers obtained earlier from Find dangle from here on.
    slot->channel.reset();
    slot->inUse = 0;
}

}  // namespace zv::denoise
