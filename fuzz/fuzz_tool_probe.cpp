// Arbitrary bytes as a file that the tool looks at itself: the bare coded
// files it recognises (ADTS, AMR, AMR-WB, G.726 by name) decoded through
// their codecs, the MPEG stream facts told from frame headers, the RIFF
// chunks walked for the "data" chunk and the cause it tells for a refused
// file.
// Trailing bytes: the G.726 bit rate choice (0: the file is not named
// *.g726), then the output shape. Output is capped.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bare_decoder.h"
#include "bare_file.h"
#include "fuzz_input.h"
#include "input_file.h"
#include "mpeg_stream_facts.h"
#include "refusal_cause.h"
#include "riff_layout.h"
#include "tool_error.h"

namespace {

constexpr std::array<uint32_t, 5> kG726BitRates = {0, 16000, 24000, 32000, 40000};
constexpr std::array<uint32_t, 3> kRates = {8000, 16000, 44100};
constexpr size_t kMaxOutput = 1u << 20;

// One in-memory file for the whole run, refilled for each input.
const std::string& FilePath(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("probe", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) == 0) {
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zv::tool;
    zv::fuzz::FuzzInput input(data, size);
    const uint32_t g726BitRate = kG726BitRates[input.Take<uint8_t>() % kG726BitRates.size()];
    const PcmShape output{input.TakeInRange<uint16_t>(1, 2), kRates[input.Take<uint8_t>() % kRates.size()], 16};
    const std::string& path = FilePath(input.rest(), input.remaining());
    const std::string name = g726BitRate != 0 ? "probe.g726" : "probe";
    try {
        InputFile file(path);
        MpegStreamFacts::Read(file);
        if (const std::optional<RiffLayout> layout = RiffLayout::Read(file)) {
            const bool beyond = layout->data && (layout->heldBytes > layout->data->size ||
                                                 layout->data->offset + layout->heldBytes > file.size());
            if (beyond) {
                __builtin_trap();
            }
        }
        if (RefusalCause(file, "any").cause.empty()) __builtin_trap();
        std::optional<BareFile> bare = BareFile::Recognise(file, name);
        if (!bare) bare = BareFile::G726(file, name, g726BitRate);
        if (!bare) return 0;
        BareDecoder decoder(path, *bare, output);
        std::vector<uint8_t> pcm(64 * 1024);
        for (size_t total = 0; total < kMaxOutput;) {
            const size_t n = decoder.Read(pcm.data(), pcm.size());
            if (n == 0) break;
            total += n;
        }
    } catch (const ToolError&) {
    }
    return 0;
}
