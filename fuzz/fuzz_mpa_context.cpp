// Arbitrary bytes as the input of an MPEG audio decoding context: open,
// duration, decode all, count, seek, decode again; the frame finder, the
// ID3v2 and "Xing" readers and libmpg123 on hostile data.
// Trailing bytes: input shape (bit 0 seekable, bit 1 size known, bit 2 reads
// fail from a position), that position (0..65535), bytes per decode call
// (1..65536), seek time (0..65535 per mille of the duration, or ms when it is
// unknown).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/mpa_decoding.h"
#include "fuzz_input.h"

namespace {

using namespace zv::file;

constexpr size_t kMaxOutputBytes = 4 << 20;  // per decoding pass
constexpr int32_t kLongestFrameMs = 1152 * 1000 / 8000;

struct Input {
    const uint8_t* data;
    int64_t size;
    int64_t position;
    int64_t failFrom;  // -1: reads never fail
};

int32_t Read(void* user, uint8_t* buffer, int32_t count) {
    auto* in = static_cast<Input*>(user);
    if (count < 0) std::abort();
    if (in->failFrom >= 0 && in->position >= in->failFrom) return -1;
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(in->size - in->position, 0, count));
    if (n > 0) std::memcpy(buffer, in->data + in->position, static_cast<size_t>(n));
    in->position += n;
    return n;
}

int32_t Seek(void* user, int64_t position) {
    auto* in = static_cast<Input*>(user);
    if (position < 0 || position > in->size) return 0;
    in->position = position;
    return 1;
}

int64_t Size(void* user) { return static_cast<Input*>(user)->size; }
int64_t Tell(void* user) { return static_cast<Input*>(user)->position; }

bool KnownStatus(int32_t status) {
    return status == MPA_OK || status == MPA_END || status == MPA_ERR_NOSEEK || status == MPA_ERR_STREAM ||
           status == MPA_ERR_READ || status == MPA_ERR_SEEK || status == MPA_ERR_INTERNAL;
}

// Decodes until the context stops or the cap; checks what every call gives.
void DecodePass(CMpaContext* context, std::vector<uint8_t>& buffer) {
    const auto piece = static_cast<int32_t>(buffer.size());
    size_t total = 0;
    int32_t previousTime = -1;
    while (total < kMaxOutputBytes) {
        int32_t got = -1;
        const int32_t status = MpaDecode(context, buffer.data(), piece, &got);
        if (!KnownStatus(status) || got < 0 || got > piece) std::abort();
        if (status != MPA_OK || got == 0) break;
        MpaOutputFormat format;
        MpaGetOutputFormat(context, &format);
        if (format.channels < 1 || format.channels > 2 || got % (2 * format.channels) != 0) std::abort();
        int32_t time = 0;
        MpaGetTime(context, &time);
        if (time < previousTime) std::abort();
        previousTime = time;
        total += static_cast<size_t>(got);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput fuzz(data, size);
    const uint8_t shape = fuzz.Take<uint8_t>();
    const uint16_t failFrom = fuzz.Take<uint16_t>();
    const uint32_t piece = fuzz.TakeInRange<uint32_t>(1, 65536);
    const uint16_t seekValue = fuzz.Take<uint16_t>();
    Input input{fuzz.rest(), static_cast<int64_t>(fuzz.remaining()), 0, (shape & 4) ? failFrom : -1};
    const MpaCallbacks callbacks{Read, (shape & 1) ? Seek : nullptr, (shape & 2) ? Size : nullptr, Tell};

    CMpaContext* context = nullptr;
    if (MpaOpenCallbacks(&context, &callbacks, &input, 0) != MPA_OK) std::abort();
    int32_t duration = 0;
    const int32_t started = MpaGetDuration(context, &duration);
    if (!KnownStatus(started) || (started == MPA_OK && duration < -1)) std::abort();
    std::vector<uint8_t> buffer(piece);
    DecodePass(context, buffer);
    int32_t counted = 0;
    for (int i = 0; i < 4 && MpaDecodeCount(context, &counted) == MPA_OK; ++i) {
        if (counted < 0 || counted > 4608 * 2) std::abort();
    }
    const int32_t target = duration > 0 ? static_cast<int32_t>(int64_t{duration} * seekValue / 1000) : seekValue;
    if (MpaSeekToTime(context, target) == MPA_OK) {
        int32_t time = -1;
        MpaGetTime(context, &time);
        // At the time asked, or, on an indexed input, at the start of the
        // frame that holds it (frames last at most 144 ms), or at the end.
        const bool onFrame = time <= target && target - time <= kLongestFrameMs;
        if (time != target && !onFrame && !(target >= duration && time == duration)) std::abort();
        DecodePass(context, buffer);
    }
    if (MpaSeekToTime(context, 0) == MPA_OK) DecodePass(context, buffer);
    MpaClose(context);
    return 0;
}
