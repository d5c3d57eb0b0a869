#include "codec/acm_conversion.h"

namespace zv::codec {

using namespace platform;

namespace {

// cbStruct of the 32-bit interface's header, which callers ported from it
// set; the header in hand is this platform's all the same.
constexpr uint32_t kNarrowHeaderBytes = 84;

int32_t Convert(HACMSTREAM stream, ACMSTREAMHEADER* header) {
    if (acmStreamPrepareHeader(stream, header, 0) != MMSYSERR_NOERROR) return 1;
    if (acmStreamConvert(stream, header, ACM_STREAMCONVERTF_BLOCKALIGN) != MMSYSERR_NOERROR) {
        acmStreamUnprepareHeader(stream, header, 0);
        return 1;
    }
    return acmStreamUnprepareHeader(stream, header, 0) == MMSYSERR_NOERROR ? 0 : 1;
}

}  // namespace

int32_t ConvertThroughStream(HACMSTREAM stream, ACMSTREAMHEADER* header) {
    if (stream == nullptr || header == nullptr) return 1;
    if (header->cbStruct != kNarrowHeaderBytes) return Convert(stream, header);
    ACMSTREAMHEADER own = *header;
    own.cbStruct = sizeof(ACMSTREAMHEADER);
    const int32_t result = Convert(stream, &own);
    own.cbStruct = header->cbStruct;
    *header = own;
    return result;
}

}  // namespace zv::codec
