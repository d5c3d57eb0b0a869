// GSM 06.10 (tag 49) blocks through the conversion service. Trailing input
// bytes (from the end): options (bit 0: no extra bytes in the record, bit 1:
// whole-block conversions that leave the cut block to the caller, bit 2: a
// samples-per-block value taken from the input), then eight piece lengths.
// The payload, decoded in those pieces, must give the bytes of one
// conversion of the whole, in whole decoded blocks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "platform/acm_stream.h"

namespace {

using namespace zv::platform;

constexpr uint32_t kBlockPcm = 640;
constexpr size_t kPieces = 8;

struct GsmRecord {
    WAVEFORMATEX fixed{49, 1, 8000, 1625, 65, 0, 2};
    uint16_t samplesPerBlock = 320;
};

class Conversion {
public:
    Conversion(const WAVEFORMATEX* src, const WAVEFORMATEX* dst) {
        if (acmStreamOpen(&stream_, nullptr, src, dst, nullptr, 0, 0, 0) != 0) stream_ = nullptr;
    }
    ~Conversion() {
        if (stream_ != nullptr) acmStreamClose(stream_, 0);
    }
    bool ok() const { return stream_ != nullptr; }

    // Converts `length` bytes (copied, so that overreads show) into a
    // destination of the size the service asks for; appends the output to
    // `out` and returns the source bytes used.
    uint32_t Run(const uint8_t* src, uint32_t length, uint32_t flags, std::vector<uint8_t>& out) {
        uint32_t room = 0;
        if (acmStreamSize(stream_, length, &room, ACM_STREAMSIZEF_SOURCE) != 0) __builtin_trap();
        room += kBlockPcm;  // a block held back from the previous piece
        std::vector<uint8_t> in(src, src + length);
        std::vector<uint8_t> dst(room);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof(h);
        h.pbSrc = in.data();
        h.cbSrcLength = length;
        h.pbDst = dst.data();
        h.cbDstLength = room;
        if (acmStreamPrepareHeader(stream_, &h, 0) != 0 || acmStreamConvert(stream_, &h, flags) != 0) __builtin_trap();
        if (h.cbSrcLengthUsed > length || h.cbDstLengthUsed > room || h.cbDstLengthUsed % kBlockPcm != 0) {
            __builtin_trap();
        }
        acmStreamUnprepareHeader(stream_, &h, 0);
        out.insert(out.end(), dst.begin(), dst.begin() + h.cbDstLengthUsed);
        return h.cbSrcLengthUsed;
    }

private:
    HACMSTREAM stream_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const auto options = input.Take<uint8_t>();
    std::array<uint16_t, kPieces> pieces{};
    for (uint16_t& piece : pieces) piece = input.Take<uint16_t>();
    GsmRecord gsm;
    if ((options & 1) != 0) gsm.fixed.cbSize = 0;
    if ((options & 4) != 0) gsm.samplesPerBlock = input.Take<uint16_t>();
    WAVEFORMATEX pcm{1, 1, 8000, 16000, 2, 16, 0};
    const bool wholeBlocks = (options & 2) != 0;

    const uint8_t* audio = input.rest();
    const uint32_t length = static_cast<uint32_t>(input.remaining());
    std::vector<uint8_t> whole;
    {
        Conversion one(&gsm.fixed, &pcm);
        if (!one.ok()) return 0;
        const uint32_t flags = ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END;
        if (one.Run(audio, length, flags, whole) != length) __builtin_trap();
    }
    Conversion stream(&gsm.fixed, &pcm);
    std::vector<uint8_t> joined;
    uint32_t at = 0;
    for (size_t i = 0; i <= kPieces && at < length; ++i) {
        const bool last = i == kPieces;
        const uint32_t n = last ? length - at : std::min<uint32_t>(pieces[i], length - at);
        uint32_t flags = (i == 0 ? ACM_STREAMCONVERTF_START : 0) | (at + n == length ? ACM_STREAMCONVERTF_END : 0);
        if (wholeBlocks && !last) flags |= ACM_STREAMCONVERTF_BLOCKALIGN;
        // A whole-block caller offers the bytes it kept again with the next piece.
        at += stream.Run(audio + at, n, flags, joined);
    }
    if (at != length || joined != whole) __builtin_trap();
    return 0;
}
