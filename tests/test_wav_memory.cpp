// The reader's memory is bounded by the format, never by header fields: a
// counting allocator in this program records the most bytes held at once
// while a recording is opened, read and sought, and while raw decoding runs.
// The hostile records carry a block align of 65535 and a byte rate of 1, the
// fields that used to scale the decoded buffer into gigabytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "wav_recordings.h"

namespace {

// Each block carries its size in front, so that deletes can count it.
constexpr size_t kHeader = alignof(std::max_align_t);
std::atomic<size_t> held{0};
std::atomic<size_t> peak{0};

void* Allocate(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    const size_t now = held += size;
    size_t high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void Release(void* p) {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
    held -= *static_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace zv::test {
namespace {

// What a normal AAC recording needs is under 1 MB; 8 MB leaves room.
constexpr size_t kMostBytes = 8u << 20;

// The peak of bytes held above those held before `work` ran.
template <typename Work>
size_t PeakOf(Work work) {
    const size_t before = held.load();
    peak = before;
    work();
    return peak.load() - before;
}

// A record no encoder writes: AAC with the byte rate 1 and the block align
// 65535, over 26 bytes of data starting with an ADTS header. 74 bytes in all.
Bytes HostileAacFile() {
    const WAVEFORMATEX f = FormatRecord(0x4147, 1, 16000, 1, 65535, 16);
    Bytes data = {0xFF, 0xF1, 0x60, 0x40, 0x03, 0x3F, 0xFC};
    data.resize(26, 0);
    return WaveFile(f, data, {0x14, 0x08});
}

TEST(WavMemory, AHostileAacRecordIsRefusedWithoutABigAllocation) {
    const Bytes file = HostileAacFile();
    ASSERT_EQ(file.size(), 74u);
    const std::string path = WriteTemp("aac_block_align_65535.wav", file);
    int opened = -1;
    const size_t most = PeakOf([&] {
        void* reader = nullptr;
        opened = KtAudioOpenA(path.c_str(), 1, 8000, 16, &reader);
        if (opened == 1) KtAudioClose(reader);
    });
    EXPECT_EQ(opened, 0) << "an AAC block align above eight of the largest frames";
    EXPECT_LT(most, kMostBytes);
    // The same record for raw decoding.
    WavFixture wav = WavParts(file);
    void* decoder = nullptr;
    const size_t rawMost = PeakOf([&] { opened = KtAudioDecRawDataOpen(wav.record(), 1, 8000, 16, &decoder); });
    EXPECT_EQ(opened, 0);
    EXPECT_LT(rawMost, kMostBytes);
}

// Records that encoders do write, with the byte rate 1: buffers come from
// what one unit decodes to, whatever the rate says.
TEST(WavMemory, ReadingAndSeekingHoldWhatOneUnitNeeds) {
    struct Made {
        const char* name;
        Bytes file;
    };
    std::vector<int16_t> speech = Recording(16000, 1, 20, 6, 4);
    const Made made[] = {
        {"aac", AacWaveOf(speech, 16000, 1, 24)},
        {"g726", G726Wave(Recording(8000, 1, 20, 6, 4), 32)},
        {"ima", ImaWave(speech, 16000, 1, 2048)},
    };
    for (const Made& m : made) {
        Bytes file = m.file;
        ASSERT_FALSE(file.empty()) << m.name;
        // The byte rate field of "fmt ": offset 12 + 8 + 8.
        file[28] = 1;
        file[29] = file[30] = file[31] = 0;
        const std::string path = WriteTemp(std::string("rate1_") + m.name + ".wav", file);
        const size_t most = PeakOf([&] {
            Reader reader(path, 1, 8000, 16);
            ASSERT_TRUE(reader.opened()) << m.name;
            reader.ReadAll(4000);
            ASSERT_EQ(KtAudioSeekToTime(reader.get(), 7000), 1) << m.name;
            reader.ReadAll(4000);
        });
        EXPECT_LT(most, kMostBytes) << m.name;
    }
}

}  // namespace
}  // namespace zv::test
