// One complete conversion (start and end flags) through the conversion
// service, for the benchmarks that time the service's drivers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/acm/conversion_service.h"

namespace zv::bench {

// Canonical mono 16-bit PCM record.
inline WAVEFORMATEX Pcm(uint32_t rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = rate * 2;
    return f;
}

// A stream for one pair of formats; each Run converts a whole input into the
// output size the service asks for.
class Conversion {
public:
    Conversion(const WAVEFORMATEX* src, const WAVEFORMATEX* dst) {
        if (platform::acmStreamOpen(&stream_, nullptr, src, dst, nullptr, 0, 0, 0) != 0) stream_ = nullptr;
    }
    ~Conversion() {
        if (stream_ != nullptr) platform::acmStreamClose(stream_, 0);
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;
    bool ok() const { return stream_ != nullptr; }

    uint32_t Run(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
        uint32_t size = 0;
        platform::acmStreamSize(stream_, static_cast<uint32_t>(in.size()), &size, ACM_STREAMSIZEF_SOURCE);
        out.resize(size);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = const_cast<uint8_t*>(in.data());
        h.cbSrcLength = static_cast<uint32_t>(in.size());
        h.pbDst = out.data();
        h.cbDstLength = size;
        platform::acmStreamPrepareHeader(stream_, &h, 0);
        platform::acmStreamConvert(stream_, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END);
        platform::acmStreamUnprepareHeader(stream_, &h, 0);
        out.resize(h.cbDstLengthUsed);
        return h.cbDstLengthUsed;
    }

private:
    platform::HACMSTREAM stream_ = nullptr;
};

}  // namespace zv::bench
