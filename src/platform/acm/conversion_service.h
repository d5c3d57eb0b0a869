// Audio conversion stream service: the platform's six stream operations,
// with its flag values and result codes (0 success, non-zero failure).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/acm/acm_driver.h"

#include "multimedia_constants.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

struct AcmStreamObject;
// Opaque stream handle.
using HACMSTREAM = AcmStreamObject*;

// True when each buffer of the header with a non-zero length has a pointer.
bool BuffersPresent(const ACMSTREAMHEADER& header);

// Opens a stream from src to dst (driver, filter, callback and instance are
// not used and must be 0); ACMERR_NOTPOSSIBLE when no driver converts the pair.
uint32_t acmStreamOpen(HACMSTREAM* stream, void* driver, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       void* filter, uintptr_t callback, uintptr_t instance, uint32_t flags);
// Destination bytes for `input` source bytes, or source bytes for `input`
// destination bytes (ACM_STREAMSIZEF_DESTINATION).
uint32_t acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags);
uint32_t acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
// Converts one prepared header, synchronously; fills both used lengths.
uint32_t acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
uint32_t acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
uint32_t acmStreamClose(HACMSTREAM stream, uint32_t flags);

// Beyond the platform's operations, for the readers' seeks: a copy of the
// state the stream's driver carries between whole units (null when it
// carries none it can copy), and a restart of the stream from such a state
// (null: fresh state) whose first `preroll` frames decode unseen.
std::unique_ptr<AcmDriverState> acmStreamSaveState(HACMSTREAM stream);
uint32_t acmStreamRestart(HACMSTREAM stream, const AcmDriverState* state, uint32_t preroll);

}  // namespace zv::platform
