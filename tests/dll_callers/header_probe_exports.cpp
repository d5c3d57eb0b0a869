// The four C++ exports referenced through the public header, as a mingw-w64
// C++ caller references them: the object must name them as the DLL exports
// them (MSVC's decoration, under the target's label prefix).
#include <zidovave/zidovave.h>

extern void* const kHeaderExports[];
void* const kHeaderExports[] = {
    reinterpret_cast<void*>(&OrnAudioCreate),
    reinterpret_cast<void*>(&OrnAudioRelease),
    reinterpret_cast<void*>(&G72X_Create),
    reinterpret_cast<void*>(&G72X_Release),
};
