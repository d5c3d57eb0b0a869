// A format record with its extra bytes, laid out in memory as the library
// reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "pcm_shape.h"
#include "zidovave/zidovave.h"

namespace zv::tool {

class FormatRecord {
public:
    FormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec, uint16_t blockAlign,
                 uint16_t bits, const std::vector<uint8_t>& extra = {});
    // A copy of a record the library handed out, `size` bytes long.
    FormatRecord(const WAVEFORMATEX* record, uint32_t size);
    static FormatRecord Pcm(const PcmShape& shape);

    WAVEFORMATEX* get() { return reinterpret_cast<WAVEFORMATEX*>(bytes_.data()); }
    const WAVEFORMATEX& fields() const { return *reinterpret_cast<const WAVEFORMATEX*>(bytes_.data()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Little-endian 16-bit words as extra bytes.
std::vector<uint8_t> Words16(const std::vector<int32_t>& words);

}  // namespace zv::tool
