// Arbitrary channel shapes, call lengths and bytes through the noise
// suppression exports: open, a run of process calls and size queries, close.
//
// Trailing bytes: shape selector, rate and width (for an arbitrary shape),
// call count, then per call its kind and length; the payload at the front
// is the audio, consumed call by call.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "zidovave/zidovave.h"

namespace {

constexpr uint32_t kMaxCallBytes = 8192;
constexpr uint32_t kMaxCalls = 12;

enum Kind { kSeparate, kInPlace, kQuery, kNoDestination, kOtherChannel, kKinds };

int32_t OpenChannel(zv::fuzz::FuzzInput& input) {
    switch (input.Take<uint8_t>() % 4) {
        case 0:
            return KtDenoiseOpenEx(8000, 8, 0);
        case 1:
            return KtDenoiseOpenEx(16000, 16, 0);
        case 2: {
            const uint32_t rate = input.Take<uint32_t>();
            return KtDenoiseOpenEx(rate, input.Take<uint32_t>(), 0);
        }
        default:
            return KtDenoiseOpen(input.Take<uint32_t>(), 0);
    }
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const int32_t channel = OpenChannel(input);
    if (channel < 0) return 0;
    const uint32_t calls = input.TakeInRange<uint32_t>(1, kMaxCalls);
    for (uint32_t c = 0; c < calls; ++c) {
        const auto kind = static_cast<Kind>(input.Take<uint8_t>() % kKinds);
        size_t length = input.TakeInRange<uint32_t>(0, kMaxCallBytes);
        if (kind == kQuery) {
            const int32_t n = KtDenoiseProcess(channel, nullptr, static_cast<uint32_t>(length), nullptr);
            Check(n >= 0 && static_cast<size_t>(n) <= length);
            continue;
        }
        if (kind == kOtherChannel) {
            // The only open channel is ours: any other number processes nothing.
            const int32_t other = static_cast<int32_t>(input.Take<uint32_t>());
            if (other == channel) continue;
            length = std::min(length, input.remaining());
            std::vector<uint8_t> out(length);
            Check(KtDenoiseProcess(other, input.rest(), static_cast<uint32_t>(length), out.data()) == 0);
            Check(KtDenoiseClose(other) == 1);
            continue;
        }
        const uint8_t* bytes = input.TakeBytes(length);
        std::vector<uint8_t> buffer(bytes, bytes + length);
        const uint32_t n32 = static_cast<uint32_t>(length);
        int32_t n = 0;
        if (kind == kInPlace) {
            n = KtDenoiseProcess(channel, buffer.data(), n32, buffer.data());
        } else if (kind == kNoDestination) {
            n = KtDenoiseProcess(channel, buffer.data(), n32, nullptr);
            Check(n == 0);
        } else {
            std::vector<uint8_t> out(length);
            n = KtDenoiseProcess(channel, buffer.data(), n32, out.data());
            // A size query of the same length agrees with the call.
            Check(n == KtDenoiseProcess(channel, nullptr, n32, nullptr));
        }
        Check(n >= 0 && static_cast<uint32_t>(n) <= n32);
    }
    Check(KtDenoiseClose(channel) == 1);
    return 0;
}
