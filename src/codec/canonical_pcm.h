// The canonical PCM record that the waveform codecs build from a caller's
// record: its channels, rate and bits, the block align and byte rate that
// follow from them, no extra bytes.
#pragma once

#include "core/format_tags.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

inline WAVEFORMATEX CanonicalPcm(const WAVEFORMATEX& from) {
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = core::kTagPcm;
    pcm.nChannels = from.nChannels;
    pcm.nSamplesPerSec = from.nSamplesPerSec;
    pcm.wBitsPerSample = from.wBitsPerSample;
    pcm.nAvgBytesPerSec = from.nSamplesPerSec * from.wBitsPerSample * from.nChannels / 8u;
    pcm.nBlockAlign = static_cast<uint16_t>(from.wBitsPerSample * from.nChannels / 8);
    pcm.cbSize = 0;
    return pcm;
}

}  // namespace zv::codec
