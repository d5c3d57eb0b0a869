// One conversion of a caller's header through an open conversion stream, as
// the stream-based codecs run it.
#pragma once

#include <cstdint>

#include "platform/acm/conversion_service.h"
#include "zidovave/zidovave.h"

namespace zv::codec {

// Prepares the header, converts whole source blocks, unprepares it (also
// after a failed conversion); 0 when all three succeed, else 1. A header
// whose cbStruct is the 32-bit layout's 84 converts as one of full size.
int32_t ConvertThroughStream(platform::HACMSTREAM stream, ACMSTREAMHEADER* header);

}  // namespace zv::codec
