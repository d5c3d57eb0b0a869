// RIFF files built chunk by chunk for reader tests, written to a temporary
// folder that lives as long as the test program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace zv::test {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLe32(Bytes& out, uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// One chunk: id, size (the body's unless given), body, pad byte when odd.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t declaredSize = -1) {
    Bytes out(id, id + 4);
    PutLe32(out, declaredSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declaredSize));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) out.push_back(0);
    return out;
}

// A "RIFF" or "LIST" chunk of the given type around the chunks.
inline Bytes Container(const char* id, const char* type, const std::vector<Bytes>& chunks, int64_t declaredSize = -1) {
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk(id, body, declaredSize);
}

// The bytes of a format record (18 + cbSize, or the 16-byte PCM form).
inline Bytes FormatBytes(const WAVEFORMATEX& f, const Bytes& extra = {}, bool shortPcm = false) {
    WAVEFORMATEX head = f;
    head.cbSize = static_cast<uint16_t>(extra.size());
    Bytes out(sizeof(head));
    std::memcpy(out.data(), &head, sizeof(head));
    if (shortPcm) out.resize(16);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// A format record of any tag.
inline WAVEFORMATEX FormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t byteRate, uint16_t align,
                                 uint16_t bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = byteRate;
    f.nBlockAlign = align;
    f.wBitsPerSample = bits;
    return f;
}

// The extra bytes of an MS ADPCM record: samples per block and the seven
// standard predictor pairs.
inline Bytes MsAdpcmExtra(uint16_t samplesPerBlock) {
    constexpr int16_t kCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    Bytes extra;
    PutLe16(extra, samplesPerBlock);
    PutLe16(extra, 7);
    for (const auto& pair : kCoefs) {
        PutLe16(extra, static_cast<uint16_t>(pair[0]));
        PutLe16(extra, static_cast<uint16_t>(pair[1]));
    }
    return extra;
}

inline Bytes WaveFile(const WAVEFORMATEX& f, const Bytes& data, const Bytes& extra = {}) {
    return Container("RIFF", "WAVE", {Chunk("fmt ", FormatBytes(f, extra, f.wFormatTag == 1)), Chunk("data", data)});
}

// A folder of its own under the system's temporary folder, removed at exit.
inline const std::string& TempDir() {
    static const std::string dir = [] {
        namespace fs = std::filesystem;
        std::random_device entropy;
        fs::path path;
        std::error_code error;
        do {
            path = fs::temp_directory_path() / ("zvtest." + std::to_string(entropy()));
        } while (!fs::create_directory(path, error) && !error);
        static const fs::path made = path;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        return path.string();
    }();
    return dir;
}

// Writes the bytes to a file of that name (UTF-8) in the temporary folder;
// its path.
inline std::string WriteTemp(const std::string& name, const Bytes& bytes) {
    const std::string path = TempDir() + "/" + name;
    // The name is UTF-8 on every system, also where narrow names are not.
    std::ofstream(std::filesystem::u8path(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace zv::test
