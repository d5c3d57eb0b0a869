// A folder under the temporary directory, removed with what it holds (one
// file per system: temp_folder.cpp, win32/temp_folder.cpp).
#pragma once

#include <string>
#include <vector>

namespace zv::tool {

class TempFolder {
public:
    // Throws ToolError when the folder cannot be made.
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The path of a file in the folder, removed with it.
    std::string File(const std::string& name);

private:
    std::string path_;
    std::vector<std::string> files_;
};

}  // namespace zv::tool
