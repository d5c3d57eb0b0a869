/*
 * Wraps sample data in a WAV container. The constructor writes a header with both sizes zero, the
 * data then goes through the same OutputFile, and Finish pads it and fills in the sizes from the
 * byte count. Without the container flag both steps do nothing, leaving raw data.
 */
#include "wav_writer.h"

#include <limits>
#include <vector>

#include "tool_error.h"

namespace zv::tool {

namespace {

// Layout written:
//   0  "RIFF", u32 size of what follows, "WAVE"
//  12  "fmt ", u32 record size, the record (16 bytes for PCM, else 18 + extra)
//      "data", u32 data size, the data, a pad byte when the size is odd
constexpr uint32_t kRiffSizeOffset = 4;
constexpr uint32_t kPcmRecordBytes = 16;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> Le32(uint32_t v) {
    std::vector<uint8_t> out;
    Put32(out, v);
    return out;
}

}  // namespace

WavWriter::WavWriter(OutputFile& out, const FormatRecord& format, bool container)
    : out_(out), container_(container) {
    if (!container_) return;
    const std::vector<uint8_t>& record = format.bytes();
    const size_t recordBytes = format.fields().wFormatTag == 1 ? kPcmRecordBytes : record.size();
    std::vector<uint8_t> head;
    PutTag(head, "RIFF");
    Put32(head, 0);
    PutTag(head, "WAVE");
    PutTag(head, "fmt ");
    Put32(head, static_cast<uint32_t>(recordBytes));
    head.insert(head.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(recordBytes));
    // The pad byte keeps the next tag on an even offset and isn't counted in the record size.
    if (recordBytes & 1) head.push_back(0);
    PutTag(head, "data");
    Put32(head, 0);
    dataOffset_ = head.size();
    out_.Write(head.data(), head.size());
}

void WavWriter::Finish() {
    if (!container_) return;
    // Measured before padding, since the data size excludes the pad byte while the RIFF size
    // includes it: 5 bytes after a 44 byte header give 5 and 42.
    const uint64_t dataBytes = out_.written() - dataOffset_;
    if (dataBytes & 1) {
        const uint8_t pad = 0;
        out_.Write(&pad, 1);
    }
    const uint64_t riffBytes = out_.written() - 8;
    if (riffBytes > std::numeric_limits<uint32_t>::max()) {
        throw ToolError(out_.path() + ": too long for a WAV file (more than 4 GiB of data)");
    }
    // Standard output isn't patched, so its sizes stay zero, but the length check above still
    // applies.
    if (out_.IsStandardOutput()) return;
    out_.WriteAt(kRiffSizeOffset, Le32(static_cast<uint32_t>(riffBytes)).data(), 4);
    out_.WriteAt(dataOffset_ - 4, Le32(static_cast<uint32_t>(dataBytes)).data(), 4);
}

}  // namespace zv::tool
