/*
 * Serves the acmStream calls on top of the conversion drivers. Opening picks a driver for a pair
 * of formats and wraps it in a heap object whose address is the handle. A header is then prepared,
 * converted as often as needed and unprepared; acmStreamConvert refuses one that is not prepared.
 * The driver carries its state from one conversion to the next until the START flag or
 * acmStreamRestart sets it anew. Opening, sizing and converting turn std::bad_alloc into
 * MMSYSERR_NOMEM.
 */
#include "platform/acm/conversion_service.h"

#include <memory>
#include <new>

#include "platform/acm/acm_driver_table.h"

namespace zv::platform {

// What a handle points to: made by acmStreamOpen, deleted together with its driver by
// acmStreamClose.
struct AcmStreamObject {
    std::unique_ptr<AcmDriver> driver;
    // A conversion ran out of memory part way: the driver's state is no
    // longer that of the stream, so it converts nothing until a restart.
    bool broken = false;
};

namespace {

constexpr uint32_t kConvertFlags =
    ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;

// The lengths a header had when it was prepared, kept in the words that
// belong to the service.
constexpr int kPreparedSrcLength = 0;
constexpr int kPreparedDstLength = 1;

// Has to pass before any other header field is read; Prepared does not check for null itself.
bool HeaderValid(const ACMSTREAMHEADER* header) {
    return header != nullptr && header->cbStruct >= sizeof(ACMSTREAMHEADER) && BuffersPresent(*header);
}

bool Prepared(const ACMSTREAMHEADER* header) {
    return (header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) != 0;
}

}  // namespace

// A null buffer is fine with length 0, so a last call with the END flag can drain the driver
// without any input.
bool BuffersPresent(const ACMSTREAMHEADER& header) {
    return (header.pbSrc != nullptr || header.cbSrcLength == 0) && (header.pbDst != nullptr || header.cbDstLength == 0);
}

uint32_t acmStreamOpen(HACMSTREAM* stream, void* driver, const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                       void* filter, uintptr_t callback, uintptr_t instance, uint32_t flags) {
    if ((flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) != 0) return MMSYSERR_INVALFLAG;
    const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
    // Only a query may leave out the place for the handle, as it stores none.
    if (src == nullptr || dst == nullptr || (stream == nullptr && !query)) return MMSYSERR_INVALPARAM;
    if (driver != nullptr || filter != nullptr || callback != 0 || instance != 0) return MMSYSERR_INVALPARAM;
    // Cleared before the driver is looked up, so an unsupported pair or a lack of memory leaves
    // null and not an old handle.
    if (stream != nullptr) *stream = nullptr;
    std::unique_ptr<AcmDriver> converter;
    try {
        // A query builds the driver too and drops it on return, so its answer is that of a real
        // open.
        converter = CreateAcmDriver(*src, *dst);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    if (!converter) return ACMERR_NOTPOSSIBLE;
    if (query) return MMSYSERR_NOERROR;
    // This stands outside the try block, hence the form of new that returns null; the converter
    // still owns the driver on that path.
    auto* object = new (std::nothrow) AcmStreamObject;
    if (object == nullptr) return MMSYSERR_NOMEM;
    object->driver = std::move(converter);
    *stream = object;
    return MMSYSERR_NOERROR;
}

uint32_t acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (output == nullptr) return MMSYSERR_INVALPARAM;
    if (flags != ACM_STREAMSIZEF_SOURCE && flags != ACM_STREAMSIZEF_DESTINATION) return MMSYSERR_INVALFLAG;
    bool answered = false;
    try {
        // The flag names the side whose size is known. For AAC at 16000 bytes/s to 44100 Hz
        // stereo, 16000 source bytes give 176400 plus one frame of 4096, so 180496.
        answered = flags == ACM_STREAMSIZEF_SOURCE ? stream->driver->DestinationSize(input, output)
                                                   : stream->driver->SourceSize(input, output);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    return answered ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

uint32_t acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    if (!HeaderValid(header)) return MMSYSERR_INVALPARAM;
    // These lengths become the ceiling for every later conversion with this header; preparing it
    // again records new ones.
    header->dwReservedDriver[kPreparedSrcLength] = header->cbSrcLength;
    header->dwReservedDriver[kPreparedDstLength] = header->cbDstLength;
    header->fdwStatus = (header->fdwStatus & ~ACMSTREAMHEADER_STATUSF_DONE) | ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

uint32_t acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if ((flags & ~kConvertFlags) != 0) return MMSYSERR_INVALFLAG;
    if (!HeaderValid(header)) return MMSYSERR_INVALPARAM;
    if (!Prepared(header)) return ACMERR_UNPREPARED;
    // A header may shrink its buffers after preparation, never grow them.
    if (header->cbSrcLength > header->dwReservedDriver[kPreparedSrcLength] ||
        header->cbDstLength > header->dwReservedDriver[kPreparedDstLength]) {
        return MMSYSERR_INVALPARAM;
    }
    // Status and counts are cleared first, so a conversion that runs out of memory reports nothing
    // used and is not marked done.
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    AcmDriver& driver = *stream->driver;
    AcmBuffers io{header->pbSrc, header->cbSrcLength, 0, header->pbDst, header->cbDstLength, 0};
    bool converted = false;
    try {
        if ((flags & ACM_STREAMCONVERTF_START) != 0) {
            // Inside the try block because a reset may allocate, as the AAC driver does for its
            // new decoder. The broken mark goes only after the reset has succeeded.
            driver.Reset();
            stream->broken = false;
        }
        if (stream->broken) return MMSYSERR_NOMEM;
        converted = driver.Convert(io, (flags & ACM_STREAMCONVERTF_BLOCKALIGN) != 0,
                                   (flags & ACM_STREAMCONVERTF_END) != 0);
    } catch (const std::bad_alloc&) {
        // What the driver wrote of this conversion is not reported.
        stream->broken = true;
        return MMSYSERR_NOMEM;
    }
    // Filled in even when the driver returns false, so the return value, not the DONE bit, tells
    // whether the conversion worked.
    header->cbSrcLengthUsed = io.srcUsed;
    header->cbDstLengthUsed = io.dstUsed;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return converted ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

uint32_t acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    if (!HeaderValid(header)) return MMSYSERR_INVALPARAM;
    if (!Prepared(header)) return ACMERR_UNPREPARED;
    header->fdwStatus &= ~(ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE);
    return MMSYSERR_NOERROR;
}

// PCM or cut frames still held by the driver are lost; a conversion with the END flag has to come
// before.
uint32_t acmStreamClose(HACMSTREAM stream, uint32_t flags) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != 0) return MMSYSERR_INVALFLAG;
    delete stream;
    return MMSYSERR_NOERROR;
}

// The copy belongs to the caller. Null also comes from a driver that carries no state or cannot
// copy it, and passing null to acmStreamRestart means a fresh start.
std::unique_ptr<AcmDriverState> acmStreamSaveState(HACMSTREAM stream) {
    return stream != nullptr ? stream->driver->SaveState() : nullptr;
}

// Restoring comes first because it resets the driver. To start at frame 100 with a preroll of 2,
// the caller feeds data from frame 98 on, and a driver that supports preroll gives no samples for
// the first two.
uint32_t acmStreamRestart(HACMSTREAM stream, const AcmDriverState* state, uint32_t preroll) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    if (!stream->driver->Restore(state)) return ACMERR_NOTPOSSIBLE;
    stream->driver->Preroll(preroll);
    return MMSYSERR_NOERROR;
}

}  // namespace zv::platform
