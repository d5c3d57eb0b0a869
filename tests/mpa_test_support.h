// An in-memory input for the MPEG audio decoding context, with the
// callbacks a test switches off or makes fail, and helpers that build
// MPEG audio frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file/mpa_decoding.h"
#include "file/mpa_file.h"

namespace zv::test {

struct MemoryInput {
    explicit MemoryInput(std::vector<uint8_t> data) : bytes(std::move(data)) {}

    std::vector<uint8_t> bytes;
    int64_t position = 0;
    int64_t declaredSize = -1;  // the size callback's answer when set, else the real size
    int64_t failReadsFrom = -1;  // reads at or after this position fail
    std::vector<int64_t> seeks;  // every position the seek callback was asked for

    static int32_t Read(void* user, uint8_t* buffer, int32_t count) {
        auto* in = static_cast<MemoryInput*>(user);
        if (in->failReadsFrom >= 0 && in->position >= in->failReadsFrom) return -1;
        const int64_t left = static_cast<int64_t>(in->bytes.size()) - in->position;
        const int32_t n = static_cast<int32_t>(left < count ? (left > 0 ? left : 0) : count);
        if (n > 0) std::memcpy(buffer, in->bytes.data() + in->position, static_cast<size_t>(n));
        in->position += n;
        return n;
    }
    static int32_t Seek(void* user, int64_t position) {
        auto* in = static_cast<MemoryInput*>(user);
        in->seeks.push_back(position);
        if (position < 0 || position > static_cast<int64_t>(in->bytes.size())) return 0;
        in->position = position;
        return 1;
    }
    static int64_t Size(void* user) {
        auto* in = static_cast<MemoryInput*>(user);
        return in->declaredSize >= 0 ? in->declaredSize : static_cast<int64_t>(in->bytes.size());
    }
    static int64_t Tell(void* user) { return static_cast<MemoryInput*>(user)->position; }
};

struct CallbackSet {
    bool seek = true;
    bool size = true;
};

inline file::MpaCallbacks Callbacks(CallbackSet set = {}) {
    return {MemoryInput::Read, set.seek ? MemoryInput::Seek : nullptr, set.size ? MemoryInput::Size : nullptr,
            MemoryInput::Tell};
}

// A context over the input; null when opening failed.
inline file::CMpaContext* OpenMemory(MemoryInput* input, CallbackSet set = {}) {
    file::CMpaContext* context = nullptr;
    const file::MpaCallbacks callbacks = Callbacks(set);
    if (file::MpaOpenCallbacks(&context, &callbacks, input, 0) != file::MPA_OK) return nullptr;
    return context;
}

// Decodes until the context stops; the last status in *status.
inline std::vector<int16_t> DecodeAll(file::CMpaContext* context, int32_t piece, int32_t* status) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
        int32_t got = 0;
        *status = file::MpaDecode(context, buffer.data(), piece, &got);
        if (*status != file::MPA_OK || got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// An MPEG-1 layer III frame, 44100 Hz stereo, of the bit rate index given
// (9: 128 kbit/s, 417 bytes unpadded), with a silent body: zero side
// information and no main data.
inline std::vector<uint8_t> SilentFrame(uint8_t bitrateIndex = 9, bool padding = false) {
    static constexpr uint32_t kBitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const size_t length = 144000 * kBitrates[bitrateIndex] / 44100 + (padding ? 1 : 0);
    std::vector<uint8_t> frame(length, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = static_cast<uint8_t>(bitrateIndex << 4 | (padding ? 2 : 0));
    frame[3] = 0x00;
    return frame;
}

inline void Append(std::vector<uint8_t>* to, const std::vector<uint8_t>& bytes) {
    to->insert(to->end(), bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> SilentFrames(size_t count) {
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < count; ++i) Append(&stream, SilentFrame());
    return stream;
}

// Everything a reader's ReadData gives in calls of `piece` bytes.
inline std::vector<uint8_t> ReadAll(file::CMpaFile& reader, uint32_t piece) {
    std::vector<uint8_t> all, buffer(piece);
    uint32_t got = 0;
    while (reader.ReadData(buffer.data(), piece, &got) && got > 0) all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    EXPECT_EQ(got, 0u);
    return all;
}

}  // namespace zv::test
