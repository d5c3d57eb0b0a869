// One recording into a WAV file of one of the tool's codecs, through the
// tool's own pipeline (reader, optional noise suppression, shape
// conversion, codec stream, WAV writer), so that batch outputs are laid
// out as `zidovave encode` writes them. The file is written under a
// temporary name beside the target and renamed at the end.
#pragma once

#include <cstdint>
#include <string>

#include "codec_catalog.h"

namespace zv::python {

class FileConverter {
public:
    // `rate` and `channels` 0 keep the recording's own; throws
    // ModuleError(Argument) for a codec name or shape the tool does not offer.
    FileConverter(const std::string& codec, uint32_t rate, uint16_t channels, bool denoise, uint32_t bitRate);

    // Throws ModuleError naming the file that failed.
    void Convert(const std::string& source, const std::string& target) const;

private:
    const tool::CodecSpec* spec_;
    uint32_t rate_;
    uint16_t channels_;
    bool denoise_;
    uint32_t bitRate_;
};

}  // namespace zv::python
