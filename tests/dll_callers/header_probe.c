/* A Windows caller's view of the public header: the records have their
 * 32-bit layout and KtAudioOpenW takes the platform's wide strings. */
#include <zidovave/zidovave.h>

#ifdef __cplusplus
static_assert(sizeof(WAVEFORMATEX) == 18, "format record");
static_assert(sizeof(ACMSTREAMHEADER) == 84, "conversion header");
static_assert(sizeof(SYSTEMTIME) == 16, "start time record");
static_assert(sizeof(void*) == 4, "32-bit target");
#else
_Static_assert(sizeof(WAVEFORMATEX) == 18, "format record");
_Static_assert(sizeof(ACMSTREAMHEADER) == 84, "conversion header");
_Static_assert(sizeof(SYSTEMTIME) == 16, "start time record");
_Static_assert(sizeof(void*) == 4, "32-bit target");
#endif

typedef int32_t (*OpenW)(const wchar_t*, uint16_t, uint32_t, uint16_t, void**);
typedef int32_t (*OpenA)(const char*, uint16_t, uint32_t, uint16_t, void**);

int Probe(void);
int Probe(void) {
    OpenW openW = KtAudioOpenW;
    OpenA openA = KtAudioOpenA;
    void* reader = 0;
    ACMSTREAMHEADER header;
    header.cbStruct = sizeof header;
    header.pbSrc = 0;
    return openW(L"call.wav", 1, 8000, 16, &reader) + openA("call.wav", 1, 8000, 16, &reader) +
           (int)header.cbStruct;
}
