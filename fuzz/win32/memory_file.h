// A fuzzer input as a file that the readers can open by name: a temporary
// file, removed again when the input is done.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace zv::fuzz {

// The constructor writes and closes the file, and path_ stays non-empty only if every byte went
// out, so path() gives null after a failure and the destructor has nothing to delete.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) {
        wchar_t folder[MAX_PATH];
        wchar_t name[MAX_PATH];
        const DWORD n = GetTempPathW(MAX_PATH, folder);
        // With 0 as the number, the system picks an unused name and creates the file, which
        // CREATE_ALWAYS below then reopens.
        if (n == 0 || n >= MAX_PATH || GetTempFileNameW(folder, L"zvf", 0, name) == 0) return;
        const HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                                        nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        bool written = true;
        for (size_t done = 0; done < size && written;) {
            DWORD piece = 0;
            // Keeps the count within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
            const DWORD want = static_cast<DWORD>(size - done < (1u << 20) ? size - done : (1u << 20));
            // Success with zero bytes also ends the loop, which would otherwise spin.
            written = WriteFile(file, data + done, want, &piece, nullptr) != 0 && piece > 0;
            done += piece;
        }
        // Share mode 0 keeps readers out until this handle closes.
        CloseHandle(file);
        path_ = name;
        if (!written) Remove();
    }
    ~MemoryFile() { Remove(); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const wchar_t* path() const { return path_.empty() ? nullptr : path_.c_str(); }

private:
    void Remove() {
        if (path_.empty()) return;
        DeleteFileW(path_.c_str());
        path_.clear();
    }

    std::wstring path_;
};

}  // namespace zv::fuzz
