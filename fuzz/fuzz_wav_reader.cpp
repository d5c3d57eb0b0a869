// Arbitrary bytes opened as a WAV recording through the reader exports, in
// an in-memory file. Trailing bytes: output channels, rate choice and bits;
// then per step an action (read, seek, raw read, time), its request size
// and its seek time. The payload is the file. Output is capped.
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "memory_file.h"
#include "zidovave/zidovave.h"

namespace {

constexpr size_t kSteps = 12;
constexpr uint32_t kMaxRequest = 1u << 17;
constexpr uint64_t kMaxOutput = 1u << 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::FuzzInput input(data, size);
    const zv::fuzz::ReaderOutput output = zv::fuzz::TakeReaderOutput(input);
    struct Step {
        uint8_t action;
        uint32_t request;
        int32_t timeMs;
    };
    std::array<Step, kSteps> steps{};
    for (Step& s : steps) {
        s.action = input.Take<uint8_t>();
        s.request = input.Take<uint32_t>() % kMaxRequest;
        s.timeMs = static_cast<int32_t>(input.Take<uint16_t>()) - 100;
    }

    zv::fuzz::MemoryFile file(input.rest(), input.remaining());
    void* reader = nullptr;
    if (file.path() == nullptr || KtAudioOpenW(file.path(), output.channels, output.rate, output.bits, &reader) != 1) return 0;

    WAVEFORMATEX* format = nullptr;
    uint32_t formatSize = 0;
    if (KtAudioGetRawDataFormat(reader, &format, &formatSize) == 1 && formatSize < sizeof(WAVEFORMATEX)) {
        __builtin_trap();
    }
    SYSTEMTIME startTime{};
    KtAudioGetFileStartTime(reader, &startTime);
    std::array<uint8_t, KTTZ_RECORD_SIZE> kttz{};
    KtAudioGetKTTZInfo(reader, kttz.data());
    const int32_t duration = KtAudioGetDuration(reader);

    uint64_t delivered = 0;
    for (const Step& s : steps) {
        std::vector<uint8_t> buffer(s.request);  // exact size, so overruns show
        uint32_t got = 0, timeMs = 0;
        switch (s.action % 4) {
            case 0:  // read to the end or the cap
                while (delivered < kMaxOutput && KtAudioReadData(reader, buffer.data(), s.request, &got) == 1) {
                    if (got == 0 || got > s.request) __builtin_trap();
                    delivered += got;
                }
                break;
            case 1:
                KtAudioSeekToTime(reader, static_cast<int32_t>(s.timeMs % (int64_t{duration > 0 ? duration : 0} + 2)));
                break;
            case 2:
                if (KtAudioGetRawData(reader, buffer.data(), s.request, &got, &timeMs) == 1 && got > s.request) {
                    __builtin_trap();
                }
                break;
            default:
                if (KtAudioReadData(reader, buffer.data(), s.request, &got) == 1 && got > s.request) __builtin_trap();
                delivered += got;
                KtAudioGetTime(reader);
                break;
        }
    }
    KtAudioClose(reader);
    return 0;
}
