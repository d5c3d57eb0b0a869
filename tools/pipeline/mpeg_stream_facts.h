// What an MPEG audio file holds, told from its first frames as the library's
// own frame finder and header readers find them: version, layer, rate,
// channels, bit rate and the header of the first frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv::tool {

class InputFile;

struct MpegStreamFacts {
    std::string version;       // "1", "2" or "2.5"
    int layer = 0;             // 1, 2 or 3
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint32_t bitRateKbps = 0;  // of the first audio frame; 0 when the rate varies
    std::string header;        // "Xing", "Info" or "none"

    bool variable() const { return bitRateKbps == 0; }
    // "MPEG-1 layer III"
    std::string Name() const;
    // Nothing when the frame finder finds no frame: none synchronises within
    // its window after the tags at the start, or the file is too short.
    static std::optional<MpegStreamFacts> Read(InputFile& file);
    // The facts of a file that the library's readers take as MPEG audio, read
    // without opening it there: nothing for a RIFF file (the WAV reader's,
    // first) or one that cannot be read.
    static std::optional<MpegStreamFacts> OfMpegFile(InputFile& file);
    static std::optional<MpegStreamFacts> OfMpegFile(const std::string& path);
};

}  // namespace zv::tool
