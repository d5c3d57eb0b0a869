/*
 * Builds WAVEFORMATEX records in one byte vector, the fixed struct first and the extra bytes right
 * behind it, with cbSize set from the extra length.
 */
#include "format_record.h"

#include <algorithm>
#include <cstring>

namespace zv::tool {

FormatRecord::FormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec,
                           uint16_t blockAlign, uint16_t bits, const std::vector<uint8_t>& extra)
    : bytes_(sizeof(WAVEFORMATEX) + extra.size()) {
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = bytesPerSec;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = bits;
    f.cbSize = static_cast<uint16_t>(extra.size());
    std::memcpy(bytes_.data(), &f, sizeof(f));
    std::copy(extra.begin(), extra.end(), bytes_.begin() + sizeof(f));
}

// A record shorter than WAVEFORMATEX, such as a 16-byte one that ends before cbSize, is filled up
// with zeros, so fields() can read every member; cbSize is then recomputed, not trusted.
FormatRecord::FormatRecord(const WAVEFORMATEX* record, uint32_t size)
    : bytes_(std::max<size_t>(size, sizeof(WAVEFORMATEX))) {
    std::memcpy(bytes_.data(), record, size);
    get()->cbSize = static_cast<uint16_t>(bytes_.size() - sizeof(WAVEFORMATEX));
}

FormatRecord FormatRecord::Pcm(const PcmShape& shape) {
    return FormatRecord(1, shape.channels, shape.rate, shape.BytesPerSecond(),
                        static_cast<uint16_t>(shape.BlockAlign()), shape.bits);
}

std::vector<uint8_t> Words16(const std::vector<int32_t>& words) {
    std::vector<uint8_t> bytes;
    // Only the low 16 bits of a word are kept, so negative values come out in two's complement:
    // -256 gives 00 FF.
    for (const int32_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace zv::tool
