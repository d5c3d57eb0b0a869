/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and deletes the
 * registered files and then the folder on destruction.
 */
#include "temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include "tool_error.h"

namespace zv::tool {

TempFolder::TempFolder() {
    const char* base = getenv("TMPDIR");
    std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zidovave.XXXXXX";
    // mkdtemp replaces the X's in place, so `name` then holds the real path.
    if (mkdtemp(name.data()) == nullptr) throw ToolError(ErrorKind::kWriteFailed, name, "cannot create a temporary folder");
    path_ = name;
}

TempFolder::~TempFolder() {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(path_.c_str());
}

std::string TempFolder::File(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
}

}  // namespace zv::tool
