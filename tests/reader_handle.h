// A recording reader opened through the file reader exports.
#pragma once

#include <string>
#include <vector>

#include "riff_builder.h"
#include "zidovave/zidovave.h"

namespace zv::test {

// A reader opened on a file, closed at the end of the scope.
class Reader {
public:
    Reader(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits) {
        const std::u16string wide = Utf16(path);
        opened_ = KtAudioOpenW(WidePath(wide).c_str(), channels, rate, bits, &handle_) == 1;
    }
    ~Reader() {
        if (opened_) KtAudioClose(handle_);
    }
    bool opened() const { return opened_; }
    void* get() const { return handle_; }
    // Reads to the end in requests of `piece` bytes.
    Bytes ReadAll(uint32_t piece) {
        Bytes out, buffer(piece);
        uint32_t got = 0;
        while (KtAudioReadData(handle_, buffer.data(), piece, &got) == 1 && got > 0) {
            out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        }
        return out;
    }

private:
    void* handle_ = nullptr;
    bool opened_ = false;
};

}  // namespace zv::test
