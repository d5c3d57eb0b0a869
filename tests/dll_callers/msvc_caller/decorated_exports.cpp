// References to the four C++ exports, so that the object file names them as
// this compiler decorates them (read with llvm-nm at build time).
#include "orn_interfaces.h"

extern void* const kDecoratedExports[];
void* const kDecoratedExports[] = {
    reinterpret_cast<void*>(&OrnAudioCreate),
    reinterpret_cast<void*>(&OrnAudioRelease),
    reinterpret_cast<void*>(&G72X_Create),
    reinterpret_cast<void*>(&G72X_Release),
};
