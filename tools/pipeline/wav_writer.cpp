#include "wav_writer.h"

#include <limits>
#include <vector>

#include "core/format_tags.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// Layout written:
//   0  "RIFF", u32 size of what follows, "WAVE"
//  12  "fmt ", u32 record size, the record (16 bytes for PCM, else 18 + extra),
//      a pad byte when the size is odd
//      "LIST", u32 size, "INFO", then either or both of
//          "ORN ", u32 16, the start time record
//          "KTTZ", u32 112, the KTTZ record
//      "data", u32 data size, the data, a pad byte when the size is odd
// The reader takes the private records from the first "LIST" chunk of the
// file, and looks for "data" after "fmt ".
constexpr uint32_t kRiffSizeOffset = 4;
constexpr uint32_t kPcmRecordBytes = 16;
// The sizes of a stream whose length is not known when its header goes out.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void PutChunk(std::vector<uint8_t>& out, const char* tag, const void* body, size_t size) {
    PutTag(out, tag);
    Put32(out, static_cast<uint32_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(body);
    out.insert(out.end(), bytes, bytes + size);
    if (size & 1) out.push_back(0);
}

std::vector<uint8_t> ListChunk(const WavMetadata& metadata) {
    std::vector<uint8_t> body;
    PutTag(body, "INFO");
    if (metadata.start) PutChunk(body, "ORN ", &*metadata.start, sizeof(SYSTEMTIME));
    if (metadata.kttz) PutChunk(body, "KTTZ", metadata.kttz->data(), metadata.kttz->size());
    std::vector<uint8_t> list;
    PutChunk(list, "LIST", body.data(), body.size());
    return list;
}

std::vector<uint8_t> Le32(uint32_t v) {
    std::vector<uint8_t> out;
    Put32(out, v);
    return out;
}

}  // namespace

WavWriter::WavWriter(OutputFile& out, const FormatRecord& format, bool container, const WavMetadata& metadata)
    : out_(out), container_(container) {
    if (!container_) return;
    const std::vector<uint8_t>& record = format.bytes();
    const size_t recordBytes = format.fields().wFormatTag == core::kTagPcm ? kPcmRecordBytes : record.size();
    std::vector<uint8_t> head;
    PutTag(head, "RIFF");
    Put32(head, kUnknownSize);
    PutTag(head, "WAVE");
    PutChunk(head, "fmt ", record.data(), recordBytes);
    if (!metadata.empty()) {
        const std::vector<uint8_t> list = ListChunk(metadata);
        head.insert(head.end(), list.begin(), list.end());
    }
    PutTag(head, "data");
    Put32(head, kUnknownSize);
    dataOffset_ = head.size();
    out_.Write(head.data(), head.size());
}

void WavWriter::Finish() {
    if (!container_) return;
    const uint64_t dataBytes = out_.written() - dataOffset_;
    if (dataBytes & 1) {
        const uint8_t pad = 0;
        out_.Write(&pad, 1);
    }
    const uint64_t riffBytes = out_.written() - 8;
    if (riffBytes > std::numeric_limits<uint32_t>::max()) {
        throw ToolError(ErrorKind::kWriteFailed, out_.path(), "too long for a WAV file (more than 4 GiB of data)");
    }
    if (!out_.Seekable()) return;
    out_.WriteAt(kRiffSizeOffset, Le32(static_cast<uint32_t>(riffBytes)).data(), 4);
    out_.WriteAt(dataOffset_ - 4, Le32(static_cast<uint32_t>(dataBytes)).data(), 4);
}

}  // namespace zv::tool
