// Input files of the benchmarks: whole files, and the "data" chunk of a
// RIFF/WAVE file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zv::bench {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes of the first "data" chunk after "RIFF" size "WAVE", cut to what
// the file holds; empty when there is none.
inline std::vector<uint8_t> DataChunk(const std::vector<uint8_t>& file) {
    for (size_t at = 12; file.size() >= 8 && at <= file.size() - 8;) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        const size_t body = at + 8;
        const size_t n = std::min<size_t>(size, file.size() - body);
        if (std::memcmp(&file[at], "data", 4) == 0) return std::vector<uint8_t>(file.begin() + body, file.begin() + body + n);
        at = body + n + (n & 1);
    }
    return {};
}

}  // namespace zv::bench
