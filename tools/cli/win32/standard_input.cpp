// Windows: "-" is standard input, copied to a file in the user's temporary
// folder; no other name stands for it. Two names are the same file when
// they lead to one volume's same file.
#include "../standard_input.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace zv::tool {

namespace {

constexpr size_t kCopyBytes = 1 << 16;

// Which file a handle leads to: its volume and its number there, by the
// 128-bit file ID where the system gives it (the handle of a redirected
// standard output may allow no other query), else by the file index.
struct FileIdentity {
    bool byFileId = false;
    uint64_t volume = 0;
    std::array<uint8_t, 16> file{};

    bool operator==(const FileIdentity& other) const {
        return byFileId == other.byFileId && volume == other.volume && file == other.file;
    }
};

bool Identify(HANDLE handle, FileIdentity& identity) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
        identity.byFileId = true;
        identity.volume = id.VolumeSerialNumber;
        std::memcpy(identity.file.data(), id.FileId.Identifier, identity.file.size());
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    identity.volume = info.dwVolumeSerialNumber;
    const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    std::memcpy(identity.file.data(), &index, sizeof index);
    return true;
}

bool IdentifyByName(const std::string& path, FileIdentity& identity) {
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = Identify(handle, identity);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known;
}

}  // namespace

bool NamesStandardInputStream(const std::string& operand) { return operand == "-"; }

std::string SpoolFolder() {
    char folder[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return ".";
    std::string path(folder, n);
    if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// Standard input is read in binary mode.
void CopyStandardInput(int fd, const std::string& name) {
    const int input = _fileno(stdin);
    _setmode(input, _O_BINARY);
    std::vector<char> buffer(kCopyBytes);
    for (;;) {
        const int n = _read(input, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) throw ToolError(ErrorKind::kNotFound, name, std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) return;
        for (int done = 0; done < n;) {
            const int w = _write(fd, buffer.data() + done, static_cast<unsigned>(n - done));
            if (w <= 0) {
                throw ToolError(ErrorKind::kWriteFailed, name,
                                "cannot copy to a temporary file: " + std::string(std::strerror(errno)));
            }
            done += w;
        }
    }
}

bool SameFile(const std::string& path, const std::string& target) {
    FileIdentity input, output;
    const bool found = target == "-" ? Identify(GetStdHandle(STD_OUTPUT_HANDLE), output) : IdentifyByName(target, output);
    return found && IdentifyByName(path, input) && input == output;
}

}  // namespace zv::tool
