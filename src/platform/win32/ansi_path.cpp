#include "platform/ansi_path.h"

#include <windows.h>

#include <vector>

namespace zv::platform {

// Converts the path with its terminating zero, so the count includes it.
bool AnsiPathToUtf16(const char* path, std::u16string* out) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0) return false;
    std::vector<wchar_t> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units) != units) return false;
    out->assign(wide.begin(), wide.end() - 1);
    return true;
}

}  // namespace zv::platform
