/*
 * Wraps one ACM conversion stream whose state carries over from call to call. Conversions, size
 * queries and state copies need a successful open first; without one they return false or null.
 * Convert and RestartFrom share a pending-restart flag: opening sets it, the next conversion
 * passes it on as the start flag, and it clears once a conversion succeeds or a saved state is put
 * in place.
 */
#include "file/acm_stream.h"

#include <new>

namespace zv::file {

using namespace zv::platform;

namespace {

// The service reports memory exhaustion as a result; the readers raise it,
// so that it ends the export's call as a failure instead of passing for a
// format no driver takes or for the end of the audio.
uint32_t RaiseExhaustion(uint32_t result) {
    if (result == MMSYSERR_NOMEM) throw std::bad_alloc();
    return result;
}

}  // namespace

CAcmStream::~CAcmStream() { CloseStream(); }

bool CAcmStream::OpenStream(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (stream_ != nullptr) return false;
    if (RaiseExhaustion(acmStreamOpen(&stream_, nullptr, &src, &dst, nullptr, 0, 0, 0)) != MMSYSERR_NOERROR) {
        stream_ = nullptr;
        return false;
    }
    restart_ = true;
    return true;
}

bool CAcmStream::CloseStream() {
    // When the service refuses to close, the handle is kept, so IsOpen stays true and OpenStream
    // goes on refusing.
    if (stream_ == nullptr || acmStreamClose(stream_, 0) != MMSYSERR_NOERROR) return false;
    stream_ = nullptr;
    return true;
}

bool CAcmStream::Convert(const uint8_t* src, uint32_t srcLength, uint32_t* srcUsed, uint8_t* dst,
                         uint32_t dstLength, uint32_t* dstUsed, bool end) {
    *srcUsed = 0;
    *dstUsed = 0;
    if (stream_ == nullptr) return false;
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(ACMSTREAMHEADER);
    header.pbSrc = const_cast<uint8_t*>(src);
    header.cbSrcLength = srcLength;
    header.pbDst = dst;
    header.cbDstLength = dstLength;
    if (acmStreamPrepareHeader(stream_, &header, 0) != MMSYSERR_NOERROR) return false;
    uint32_t flags = end ? ACM_STREAMCONVERTF_END : 0;
    if (restart_) flags |= ACM_STREAMCONVERTF_START;
    const uint32_t result = acmStreamConvert(stream_, &header, flags);
    const bool converted = result == MMSYSERR_NOERROR;
    // A failed conversion leaves the flag set, so the next attempt asks for fresh state again.
    if (converted) restart_ = false;
    *srcUsed = header.cbSrcLengthUsed;
    *dstUsed = header.cbDstLengthUsed;
    acmStreamUnprepareHeader(stream_, &header, 0);
    // Raised only after the header is unprepared and both counts are stored, because the exception
    // leaves the function here.
    RaiseExhaustion(result);
    return converted;
}

std::unique_ptr<AcmDriverState> CAcmStream::SaveState() const {
    return stream_ != nullptr ? acmStreamSaveState(stream_) : nullptr;
}

bool CAcmStream::RestartFrom(const AcmDriverState* state, uint32_t preroll) {
    if (stream_ == nullptr || acmStreamRestart(stream_, state, preroll) != MMSYSERR_NOERROR) return false;
    // A start flag on the next conversion would ask for fresh state and discard the one just
    // restored.
    restart_ = false;
    return true;
}

bool CAcmStream::SourceSizeFor(uint32_t* bytes) const {
    return stream_ != nullptr && acmStreamSize(stream_, *bytes, bytes, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR;
}

bool CAcmStream::DestinationSizeFor(uint32_t* bytes) const {
    return stream_ != nullptr && acmStreamSize(stream_, *bytes, bytes, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR;
}

}  // namespace zv::file
