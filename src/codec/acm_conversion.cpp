/*
 * Runs a caller's header through prepare, convert and unprepare in that order, folding each
 * failure into 1.
 */
#include "codec/acm_conversion.h"

namespace zv::codec {

using namespace platform;

int32_t ConvertThroughStream(HACMSTREAM stream, ACMSTREAMHEADER* header) {
    if (stream == nullptr || header == nullptr) return 1;
    if (acmStreamPrepareHeader(stream, header, 0) != MMSYSERR_NOERROR) return 1;
    if (acmStreamConvert(stream, header, ACM_STREAMCONVERTF_BLOCKALIGN) != MMSYSERR_NOERROR) {
        // The answer is already 1, so the outcome of this unprepare is dropped.
        acmStreamUnprepareHeader(stream, header, 0);
        return 1;
    }
    return acmStreamUnprepareHeader(stream, header, 0) == MMSYSERR_NOERROR ? 0 : 1;
}

}  // namespace zv::codec
