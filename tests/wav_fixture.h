// The "fmt " record and the "data" bytes of a RIFF/WAVE fixture, and a
// writer for fixtures that our own encoders make.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zv::test {

struct WavFixture {
    std::vector<uint8_t> format;  // WAVEFORMATEX and its extra bytes
    std::vector<uint8_t> data;
    WAVEFORMATEX* record() { return reinterpret_cast<WAVEFORMATEX*>(format.data()); }
};

inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Walks the chunks after "RIFF" size "WAVE"; empty parts when missing.
inline WavFixture WavParts(const std::vector<uint8_t>& file) {
    WavFixture wav;
    for (size_t at = 12; file.size() >= 8 && at <= file.size() - 8;) {
        const uint32_t size = Le32(&file[at + 4]);
        const size_t body = at + 8;
        const size_t n = std::min<size_t>(size, file.size() - body);
        if (std::memcmp(&file[at], "fmt ", 4) == 0) {
            wav.format.assign(file.begin() + body, file.begin() + body + n);
            if (wav.format.size() < sizeof(WAVEFORMATEX)) wav.format.resize(sizeof(WAVEFORMATEX), 0);
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            wav.data.assign(file.begin() + body, file.begin() + body + n);
        }
        at = body + n + (n & 1);
    }
    return wav;
}

inline WavFixture ReadWavFixture(const std::string& name) { return WavParts(ReadFixture(name)); }

// A minimal RIFF/WAVE file of one format record and its data.
inline void WriteWav(const std::string& path, const std::vector<uint8_t>& format, const std::vector<uint8_t>& data) {
    auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    le32(out, static_cast<uint32_t>(4 + 8 + format.size() + 8 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(out, static_cast<uint32_t>(format.size()));
    out.insert(out.end(), format.begin(), format.end());
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
}

}  // namespace zv::test
