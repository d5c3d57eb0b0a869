// Creation and destruction of the codec objects by codec type.
#pragma once

#include "zidovave/zidovave.h"

namespace zv::codec {

// A new, unopened codec of the type, or null for a type without a codec.
IOrnAudio* CreateCodec(AudioCodecType type);

// Destroys a non-null codec as the class that the type names; false when
// the type lies outside 0..6.
bool ReleaseCodec(IOrnAudio* codec, AudioCodecType type);

}  // namespace zv::codec
