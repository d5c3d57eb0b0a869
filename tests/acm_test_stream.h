// A conversion stream of the service under test, with one-call conversions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/acm/conversion_service.h"
#include "test_support.h"

namespace zv::test {

using platform::HACMSTREAM;

class Stream {
public:
    Stream(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
        result_ = platform::acmStreamOpen(&handle_, nullptr, &src, &dst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    }
    ~Stream() {
        if (handle_ != nullptr) platform::acmStreamClose(handle_, 0);
    }
    uint32_t result() const { return result_; }
    HACMSTREAM get() const { return handle_; }

    // One prepared conversion of `src` into a destination of dstCapacity bytes.
    std::vector<uint8_t> Convert(const std::vector<uint8_t>& src, uint32_t dstCapacity, uint32_t flags,
                                 uint32_t* srcUsed = nullptr) {
        std::vector<uint8_t> dst(dstCapacity);
        ACMSTREAMHEADER h = StreamHeader(src.data(), static_cast<uint32_t>(src.size()), dst.data(), dstCapacity);
        EXPECT_EQ(platform::acmStreamPrepareHeader(handle_, &h, 0), 0u);
        EXPECT_EQ(platform::acmStreamConvert(handle_, &h, flags), 0u);
        EXPECT_EQ(platform::acmStreamUnprepareHeader(handle_, &h, 0), 0u);
        if (srcUsed != nullptr) *srcUsed = h.cbSrcLengthUsed;
        dst.resize(h.cbDstLengthUsed);
        return dst;
    }

    uint32_t Size(uint32_t bytes, uint32_t flags) {
        uint32_t out = 0;
        EXPECT_EQ(platform::acmStreamSize(handle_, bytes, &out, flags), 0u);
        return out;
    }

private:
    HACMSTREAM handle_ = nullptr;
    uint32_t result_ = 1;
};

// One complete conversion (start and end) of `data` from src to dst, into
// the destination size the service asks for; empty when the pair is refused.
inline std::vector<uint8_t> ConvertWhole(const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                                         const std::vector<uint8_t>& data) {
    Stream s(*src, *dst);
    if (s.result() != 0) return {};
    return s.Convert(data, s.Size(static_cast<uint32_t>(data.size()), ACM_STREAMSIZEF_SOURCE),
                     ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END);
}

// `data` converted in pieces of `piece` bytes, the start flag on the first,
// the end flag on the last, each into `room` bytes or, with room 0, into the
// size the service asks for; every piece must be taken whole.
inline std::vector<uint8_t> ConvertInPieces(const WAVEFORMATEX& src, const WAVEFORMATEX& dst,
                                            const std::vector<uint8_t>& data, size_t piece, uint32_t room = 0) {
    Stream s(src, dst);
    std::vector<uint8_t> joined;
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        uint32_t flags = at == 0 ? ACM_STREAMCONVERTF_START : 0;
        if (at + n == data.size()) flags |= ACM_STREAMCONVERTF_END;
        const uint32_t capacity =
            room != 0 ? room : s.Size(static_cast<uint32_t>(n), ACM_STREAMSIZEF_SOURCE);
        uint32_t used = 0;
        const auto out =
            s.Convert(std::vector<uint8_t>(data.begin() + at, data.begin() + at + n), capacity, flags, &used);
        EXPECT_EQ(used, n) << "piece " << piece << " at " << at;
        joined.insert(joined.end(), out.begin(), out.end());
    }
    return joined;
}

}  // namespace zv::test
