/* Loads ZidOvave.dll and unloads it again: the module's two debugger
 * messages, nothing else. Exit status 0 when both calls succeeded. */
#include <windows.h>

int main(void) {
    HMODULE dll = LoadLibraryA("ZidOvave.dll");
    if (dll == NULL) return 1;
    return FreeLibrary(dll) ? 0 : 2;
}
