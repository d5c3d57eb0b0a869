// The C-style functions of the MPEG audio decoding context. Each returns a
// status of file/mpa_status.h.
#pragma once

#include <cstdint>

#include "file/mpa_callbacks.h"
#include "file/mpa_context.h"
#include "file/mpa_status.h"

namespace zv::file {

// Opens the file at the UTF-16 path for binary reading and a context on it.
int32_t MpaOpenFileW(CMpaContext** context, const char16_t* path, int32_t mode);
// A context on copies of the callbacks and the handle; reads nothing yet.
int32_t MpaOpenCallbacks(CMpaContext** context, const MpaCallbacks* callbacks, void* user, int32_t mode);
// The function and handle that destroying the context calls first.
void MpaSetCloseHook(CMpaContext* context, void (*hook)(void*), void* handle);
// Up to size bytes of PCM; a null buffer with size 0 counts like MpaDecodeCount.
int32_t MpaDecode(CMpaContext* context, uint8_t* buffer, int32_t size, int32_t* bytes);
// Finds and counts the next frame without decoding it.
int32_t MpaDecodeCount(CMpaContext* context, int32_t* bytes);
int32_t MpaSeekToTime(CMpaContext* context, int32_t timeMs);
int32_t MpaGetTime(CMpaContext* context, int32_t* timeMs);
// -1 when the duration is unknown.
int32_t MpaGetDuration(CMpaContext* context, int32_t* timeMs);
// All zero until the first frame was taken.
int32_t MpaGetOutputFormat(CMpaContext* context, MpaOutputFormat* format);
void MpaClose(CMpaContext* context);

}  // namespace zv::file
