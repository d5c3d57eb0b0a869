// Memory exhaustion at every allocation of the exports' main paths. This
// program replaces operator new (every form): from the n-th allocation on,
// each one fails (std::bad_alloc, or null from the nothrow forms). Each case
// runs once with no limit for its reference output, then for n = 0, 1, 2 ...
// until a run completes without a failed allocation. Every run must return
// from every export (no exception reaches the caller), stop at the first
// failure result, give back every allocation it made (LeakSanitizer sees the
// C libraries' own in the sanitizer tree), and deliver a beginning of the
// reference output: a failure may end the audio early (a read that fails
// and the end of the audio both give 0 bytes), never change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "codec_pairings.h"
#include "reader_handle.h"
#include "test_support.h"
#include "zidovave/zidovave.h"

namespace {

// Allocations left before every one fails; negative: no limit.
std::atomic<int64_t> gAllowed{-1};
std::atomic<bool> gFailed{false};
std::atomic<int64_t> gLive{0};

void* Allocate(std::size_t size, std::size_t alignment) {
    if (gAllowed.load() >= 0 && gAllowed.fetch_sub(1) <= 0) {
        gFailed = true;
        return nullptr;
    }
    if (size == 0) size = 1;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p != nullptr) ++gLive;
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* p = Allocate(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    --gLive;
    std::free(p);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kPlain); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace zv::test {
namespace {

// Runs of one case before it is given up as never completing.
constexpr int64_t kMaxRuns = 20000;
// Room for what a case delivers, reserved before the limit is set so that
// the test's own collecting allocates nothing.
constexpr size_t kOutputRoom = 8 << 20;

// A case: the exports' calls in order, over buffers made before it runs;
// false at the first failure result (having released what it made). `out`
// collects what the calls deliver.
using Work = std::function<bool(Bytes* out)>;

void UnderFailingAllocator(const Work& work) {
    Bytes reference;
    reference.reserve(kOutputRoom);
    ASSERT_TRUE(work(&reference)) << "the case fails with no allocation limit";
    ASSERT_EQ(reference.capacity(), kOutputRoom) << "the case delivers more than the room for it";
    for (int64_t n = 0; n < kMaxRuns; ++n) {
        Bytes out;
        out.reserve(kOutputRoom);
        const int64_t live = gLive.load();
        gFailed = false;
        gAllowed = n;
        bool completed = false;
        bool threw = false;
        try {
            completed = work(&out);
        } catch (...) {
            threw = true;
        }
        gAllowed = -1;
        ASSERT_FALSE(threw) << "an exception left an export, allocation " << n << " failing";
        ASSERT_EQ(gLive.load(), live) << "allocations kept after the case, allocation " << n << " failing";
        const bool prefix = out.size() <= reference.size() && std::equal(out.begin(), out.end(), reference.begin());
        EXPECT_TRUE(prefix) << "a run delivered other output than the reference, allocation " << n << " failing";
        if (completed && !gFailed) {
            EXPECT_EQ(out.size(), reference.size()) << "a run with no failed allocation delivered less";
        }
        if (!gFailed) {
            EXPECT_TRUE(completed) << "no allocation failed, yet the case failed";
            ::testing::Test::RecordProperty("allocations", static_cast<int>(n));
            return;
        }
    }
    FAIL() << "still failing after " << kMaxRuns << " allocations";
}

void Append(Bytes* out, const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + count);
}

// ------------------------------------------------------------ codec objects

class CodecUnderFailure : public ::testing::TestWithParam<Pairing> {};

// Create, Open, one conversion, the size query, Close, Release.
TEST_P(CodecUnderFailure, FailsCleanly) {
    const Pairing& p = GetParam();
    Bytes source(8192, 0);
    if (p.sourceFixture != nullptr) {
        source = ReadFixture(p.sourceFixture);
        ASSERT_FALSE(source.empty());
        source.resize(8192);
    }
    const bool encodes = p.source.wFormatTag == 1 && p.type != AUDIO_CODEC_PCM;
    FormatWithExtra from(p.source, p.source.wFormatTag == 1 ? Bytes{} : p.extra);
    FormatWithExtra to(p.destination, p.destination.wFormatTag == 1 ? Bytes{} : p.extra);
    Bytes destination(65536);
    UnderFailingAllocator([&](Bytes* out) {
        IOrnAudio* codec = OrnAudioCreate2(p.type, ORN_AUDIO_VERSION);
        if (codec == nullptr) return false;
        bool ok = codec->Open(from.get(), to.get()) == 1;
        if (ok) {
            ACMSTREAMHEADER h = StreamHeader(source.data(), static_cast<uint32_t>(source.size()), destination.data(),
                                             static_cast<uint32_t>(destination.size()));
            ok = (encodes ? codec->Encode(&h) : codec->Decode(&h)) == 0;
            if (ok) Append(out, destination.data(), h.cbDstLengthUsed);
            uint32_t size = 0;
            // The AMR codec answers no size query.
            ok = ok && (p.type == AUDIO_CODEC_AMR || codec->GetDstSize(4096, &size) == 1);
            ok = codec->Close() == 1 && ok;
        }
        return OrnAudioRelease2(codec, p.type, ORN_AUDIO_VERSION) == 1 && ok;
    });
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CodecUnderFailure, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ G.72x engine

TEST(EngineUnderFailure, FailsCleanly) {
    std::vector<int16_t> pcm(800);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 97) % 4000 - 2000);
    Bytes codes(pcm.size());
    std::vector<int16_t> back(pcm.size());
    UnderFailingAllocator([&](Bytes* out) {
        IOrnG72X* engine = G72X_Create(ORN_G72X_VERSION);
        if (engine == nullptr) return false;
        const bool ok = engine->Init(4);
        if (ok) {
            const int32_t bytes = engine->EncodeBuffer(pcm.data(), static_cast<int32_t>(pcm.size()), codes.data());
            const int32_t count = engine->DecodeBuffer(codes.data(), bytes, back.data());
            Append(out, back.data(), static_cast<size_t>(count) * 2);
        }
        return G72X_Release(engine, ORN_G72X_VERSION) == 1 && ok;
    });
}

// ------------------------------------------------------------ recordings

struct RecordingCase {
    const char* name;
    const char* fixture;
    uint16_t channels;
    uint32_t rate;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.name; }

const RecordingCase kRecordings[] = {
    {"Pcm16Wav", "wav/pcm16_ffmpeg_mono.wav", 1, 8000},
    {"ImaWavResampled", "acm/ima_ffmpeg_mono.wav", 2, 16000},
    {"AacWav", "aac/speech_silence_16k_mono_24k.wav", 1, 8000},
    {"Mp3Wav", "acm/mp3_recording_8k_mono.wav", 1, 8000},
    {"Mp3File", "mpa/l3_8k_mono.mp3", 1, 8000},
    {"GsmWav", "acm/gsm_sox_mono.wav", 1, 8000},
};

class RecordingUnderFailure : public ::testing::TestWithParam<RecordingCase> {};

// Open, the duration, the format record, a seek, the time, reading to the end, Close.
TEST_P(RecordingUnderFailure, FailsCleanly) {
    const RecordingCase& c = GetParam();
    const std::string path = FixturePath(c.fixture);
    Bytes buffer(4000);
    UnderFailingAllocator([&](Bytes* out) {
        void* reader = nullptr;
        if (KtAudioOpenA(path.c_str(), c.channels, c.rate, 16, &reader) != 1) {
            EXPECT_EQ(reader, nullptr);
            return false;
        }
        const int32_t duration = KtAudioGetDuration(reader);
        WAVEFORMATEX* format = nullptr;
        uint32_t formatSize = 0;
        KtAudioGetRawDataFormat(reader, &format, &formatSize);
        bool ok = duration > 0 && KtAudioSeekToTime(reader, duration / 2) == 1;
        const uint32_t landing = KtAudioGetTime(reader);
        if (ok) Append(out, &landing, sizeof landing);
        uint32_t got = 0;
        while (ok && KtAudioReadData(reader, buffer.data(), 4000, &got) == 1 && got > 0) {
            Append(out, buffer.data(), got);
        }
        return KtAudioClose(reader) == 1 && ok;
    });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecordingUnderFailure, ::testing::ValuesIn(kRecordings),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) {
                             return std::string(info.param.name);
                         });

// Raw data of a WAV file: every stored byte, in pieces.
TEST(RawDataUnderFailure, FailsCleanly) {
    const std::string path = FixturePath("acm/ima_ffmpeg_mono.wav");
    Bytes buffer(1000);
    UnderFailingAllocator([&](Bytes* out) {
        void* reader = nullptr;
        if (KtAudioOpenA(path.c_str(), 1, 8000, 16, &reader) != 1) {
            EXPECT_EQ(reader, nullptr);
            return false;
        }
        uint32_t got = 0, timeMs = 0;
        while (KtAudioGetRawData(reader, buffer.data(), 1000, &got, &timeMs) == 1 && got > 0) {
            Append(out, buffer.data(), got);
        }
        return KtAudioClose(reader) == 1;
    });
}

// Caller-supplied IMA ADPCM blocks decoded to 16000 Hz, then the end of the stream.
TEST(RawDecodingUnderFailure, FailsCleanly) {
    const Bytes file = ReadFixture("acm/ima_ffmpeg_mono.wav");
    ASSERT_GE(file.size(), 4096u + 44u);
    WAVEFORMATEX ima = Record(0x11, 8000, 4, 256, 4055);
    FormatWithExtra record(ima, kImaExtra);
    const Bytes blocks(file.end() - 4096, file.end());
    Bytes pcm(65536);
    UnderFailingAllocator([&](Bytes* out) {
        void* decoder = nullptr;
        if (KtAudioDecRawDataOpen(record.get(), 1, 16000, 16, &decoder) != 1) {
            EXPECT_EQ(decoder, nullptr);
            return false;
        }
        bool ok = KtAudioSrcSizeToDstSize(decoder, 4096) > 0;
        uint32_t used = 0, delivered = 0;
        ok = ok && KtAudioDecRawData(decoder, blocks.data(), 4096, &used, pcm.data(), 65536, &delivered) == 1;
        if (ok) Append(out, pcm.data(), delivered);
        ok = ok && KtAudioDecRawData(decoder, blocks.data(), 0, &used, pcm.data(), 65536, &delivered) == 1;
        if (ok) Append(out, pcm.data(), delivered);
        return KtAudioDecRawDataClose(decoder) == 1 && ok;
    });
}

// ------------------------------------------------------------ noise suppression

TEST(DenoiseUnderFailure, FailsCleanly) {
    std::vector<int16_t> pcm(1600);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) % 2000 - 1000);
    Bytes clean(pcm.size() * 2);
    UnderFailingAllocator([&](Bytes* out) {
        const int32_t channel = KtDenoiseOpenEx(16000, 16, 0);
        if (channel < 0) {
            EXPECT_EQ(channel, -1);
            return false;
        }
        const int32_t bytes =
            KtDenoiseProcess(channel, reinterpret_cast<const uint8_t*>(pcm.data()), 3200, clean.data());
        Append(out, clean.data(), static_cast<size_t>(bytes));
        return KtDenoiseClose(channel) == 1 && bytes > 0;
    });
}

}  // namespace
}  // namespace zv::test
