// Windows: a fresh "zidovave.XXXXXX" folder in the user's temporary folder.
#include "../temp_folder.h"

#include <windows.h>

#include <direct.h>
#include <io.h>

#include <cerrno>

#include "tool_error.h"

namespace zv::tool {

TempFolder::TempFolder() {
    char base[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof base, base);
    // GetTempPathA returns a path ending in a backslash, so none is added; a length of the
    // buffer's size or more means the path did not fit.
    const std::string pattern = std::string(n > 0 && n < sizeof base ? base : ".\\") + "zidovave.XXXXXX";
    // Another process may take the name between the two calls; _mkdir then fails and a new try
    // starts from the untouched pattern.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::string name = pattern;
        if (_mktemp_s(name.data(), name.size() + 1) == 0 && _mkdir(name.c_str()) == 0) path_ = name;
    }
    if (path_.empty()) throw ToolError(ErrorKind::kWriteFailed, pattern, "cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    // Files go first, since _rmdir removes only an empty folder.
    for (const std::string& file : files_) _unlink(file.c_str());
    _rmdir(path_.c_str());
}

std::string TempFolder::File(const std::string& name) {
    files_.push_back(path_ + "\\" + name);
    return files_.back();
}

}  // namespace zv::tool
