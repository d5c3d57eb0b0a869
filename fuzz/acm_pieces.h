// Decodes a payload through the conversion service once whole and once in
// pieces, each piece into a destination of the size the service asks for,
// and traps unless every conversion stays within its buffers, yields whole
// units of output, takes all it is offered (the size query bounds what it
// yields) and the pieces join to the bytes of the whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/acm/conversion_service.h"

namespace zv::fuzz {

// How the payload is cut: up to eight piece lengths, the rest in one last
// piece; whole-block conversions leave a cut block to the caller, who
// offers it again with the next piece.
struct PiecePlan {
    std::array<uint16_t, 8> lengths{};
    bool wholeBlocks = false;
};

inline PiecePlan TakePiecePlan(FuzzInput& input, bool wholeBlocks) {
    PiecePlan plan;
    for (uint16_t& length : plan.lengths) length = input.Take<uint16_t>();
    plan.wholeBlocks = wholeBlocks;
    return plan;
}

class PieceConversion {
public:
    PieceConversion(const WAVEFORMATEX& src, const WAVEFORMATEX& dst, uint32_t unit) : unit_(unit) {
        if (platform::acmStreamOpen(&stream_, nullptr, &src, &dst, nullptr, 0, 0, 0) != 0) stream_ = nullptr;
    }
    ~PieceConversion() {
        if (stream_ != nullptr) platform::acmStreamClose(stream_, 0);
    }
    PieceConversion(const PieceConversion&) = delete;
    PieceConversion& operator=(const PieceConversion&) = delete;
    bool ok() const { return stream_ != nullptr; }

    // Converts `length` bytes (copied, so that overreads show); appends the
    // output to `out` and returns the source bytes used.
    uint32_t Run(const uint8_t* src, uint32_t length, uint32_t flags, std::vector<uint8_t>& out) {
        uint32_t room = 0;
        if (platform::acmStreamSize(stream_, length, &room, ACM_STREAMSIZEF_SOURCE) != 0) __builtin_trap();
        std::vector<uint8_t> in(src, src + length);
        std::vector<uint8_t> dst(room);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = in.data();
        h.cbSrcLength = length;
        h.pbDst = dst.data();
        h.cbDstLength = room;
        if (platform::acmStreamPrepareHeader(stream_, &h, 0) != 0 ||
            platform::acmStreamConvert(stream_, &h, flags) != 0) {
            __builtin_trap();
        }
        if (h.cbSrcLengthUsed > length || h.cbDstLengthUsed > room || h.cbDstLengthUsed % unit_ != 0) __builtin_trap();
        if ((flags & ACM_STREAMCONVERTF_BLOCKALIGN) == 0 && h.cbSrcLengthUsed != length) __builtin_trap();
        platform::acmStreamUnprepareHeader(stream_, &h, 0);
        out.insert(out.end(), dst.begin(), dst.begin() + h.cbDstLengthUsed);
        return h.cbSrcLengthUsed;
    }

private:
    platform::HACMSTREAM stream_ = nullptr;
    const uint32_t unit_;
};

// unit: the bytes of one decoded block or frame.
inline void CheckPieces(const WAVEFORMATEX& src, const WAVEFORMATEX& dst, uint32_t unit, const uint8_t* audio,
                        uint32_t length, const PiecePlan& plan) {
    std::vector<uint8_t> whole;
    {
        PieceConversion one(src, dst, unit);
        if (!one.ok()) return;
        one.Run(audio, length, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END, whole);
    }
    PieceConversion stream(src, dst, unit);
    std::vector<uint8_t> joined;
    uint32_t at = 0;
    for (size_t i = 0; i <= plan.lengths.size() && at < length; ++i) {
        const bool last = i == plan.lengths.size();
        const uint32_t n = last ? length - at : std::min<uint32_t>(plan.lengths[i], length - at);
        uint32_t flags = (i == 0 ? ACM_STREAMCONVERTF_START : 0) | (at + n == length ? ACM_STREAMCONVERTF_END : 0);
        if (plan.wholeBlocks && !last) flags |= ACM_STREAMCONVERTF_BLOCKALIGN;
        at += stream.Run(audio + at, n, flags, joined);
    }
    if (at != length || joined != whole) __builtin_trap();
}

}  // namespace zv::fuzz
