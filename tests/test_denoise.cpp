// Noise suppression channels: the channel table, the frame size and framing,
// the sample mapping, the denoise lock, and the effect on noisy speech.
//
// speexdsp serves twice here: as the independent reference that the channels
// must match sample for sample, and as a seam: this program defines
// speex_preprocess_run itself (forwarding to the library's), which lets a test
// see the frames a channel hands over and hold a processing call in progress.
#include <gtest/gtest.h>

#include <speex/speex_preprocess.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "zidovave/zidovave.h"

namespace {

// ---------------------------------------------------------------------------
// The seam in the frame path.

// While closed, holds the first frame handed to the preprocessor, so that its
// processing call stays in progress for as long as a test needs; frames that
// arrive meanwhile pass, and are counted.
class FrameGate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        entered_ = false;
        overtaken_ = 0;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    void WaitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    int Overtaken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return overtaken_;
    }
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!closed_) return;
        if (entered_) {
            ++overtaken_;
            return;
        }
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !closed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool entered_ = false;
    int overtaken_ = 0;
};

FrameGate g_gate;
// The first frame handed to the preprocessor since the last clear.
std::vector<int16_t> g_firstFrame;
size_t g_captureSamples = 0;

}  // namespace

extern "C" int speex_preprocess_run(SpeexPreprocessState* state, spx_int16_t* frame) {
    using Run = int (*)(SpeexPreprocessState*, spx_int16_t*);
    static const Run run = reinterpret_cast<Run>(dlsym(RTLD_NEXT, "speex_preprocess_run"));
    if (g_captureSamples != 0 && g_firstFrame.empty()) g_firstFrame.assign(frame, frame + g_captureSamples);
    g_gate.Pass();
    return run(state, frame);
}

// One-shot allocation failure: the next operator new after arming throws.
// Valgrind replaces an executable's operator new with its own unless told
// --soname-synonyms=somalloc=nouserintercepts (as make memcheck does); these
// then stay in use and reach valgrind through malloc and free.
namespace {
std::atomic<bool> g_failNextAllocation{false};

void* Allocate(std::size_t size) {
    if (g_failNextAllocation.exchange(false)) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kChannels = 64;

// Tests in this program share the process-wide table: every test leaves it
// empty (closing a free slot is harmless).
class Denoise : public ::testing::Test {
protected:
    void TearDown() override {
        for (int channel = 0; channel < kChannels; ++channel) KtDenoiseClose(channel);
    }
};

// Seeded noise bytes.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// ---------------------------------------------------------------------------
// The channel table.

TEST_F(Denoise, SixtyFifthOpenFailsAndFreedSlotsAreReusedLowestFirst) {
    for (int channel = 0; channel < kChannels; ++channel) {
        const int32_t opened = channel % 2 == 0 ? KtDenoiseOpen(8000, channel) : KtDenoiseOpenEx(16000, 16, channel);
        ASSERT_EQ(opened, channel);
    }
    EXPECT_EQ(KtDenoiseOpenEx(8000, 8, 0), -1);
    EXPECT_EQ(KtDenoiseOpen(8000, 0), -1);

    EXPECT_EQ(KtDenoiseClose(9), 1);
    EXPECT_EQ(KtDenoiseClose(5), 1);
    EXPECT_EQ(KtDenoiseOpen(8000, 0), 5);
    EXPECT_EQ(KtDenoiseOpenEx(16000, 16, 0), 9);
    EXPECT_EQ(KtDenoiseOpen(8000, 0), -1);
}

TEST_F(Denoise, UnknownChannelsLeaveTheTableAlone) {
    ASSERT_EQ(KtDenoiseOpen(8000, 0), 0);
    ASSERT_EQ(KtDenoiseOpen(8000, 0), 1);
    ASSERT_EQ(KtDenoiseClose(1), 1);
    const std::vector<uint8_t> src = NoiseBytes(320, 1);
    std::vector<uint8_t> dst(320);
    for (const int32_t channel : {-1, 1, 2, 63, 64, 1000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(KtDenoiseProcess(channel, src.data(), 320, dst.data()), 0) << channel;
        EXPECT_EQ(KtDenoiseProcess(channel, nullptr, 320, nullptr), 0) << channel;
        EXPECT_EQ(KtDenoiseClose(channel), 1) << channel;
    }
    // Channel 0 still works and slot 1 is still the lowest free one.
    EXPECT_EQ(KtDenoiseProcess(0, src.data(), 320, dst.data()), 320);
    EXPECT_EQ(KtDenoiseOpen(8000, 0), 1);
}

// The failed allocation is a failure result (-1), not an exception.
TEST_F(Denoise, FailedAllocationReleasesTheLockAndLeavesTheSlotFree) {
    bool threw = false;
    int32_t channel = 0;
    g_failNextAllocation = true;
    try {
        channel = KtDenoiseOpenEx(8000, 8, 0);
    } catch (...) {
        threw = true;
    }
    g_failNextAllocation = false;
    ASSERT_FALSE(threw);
    EXPECT_EQ(channel, -1);

    // A held lock would block this call for good: wait for it on another thread.
    auto opened = std::make_shared<std::promise<int32_t>>();
    std::future<int32_t> result = opened->get_future();
    std::thread([opened] { opened->set_value(KtDenoiseOpenEx(8000, 8, 0)); }).detach();
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Every later denoise call, the fixture's included, would block too.
        ADD_FAILURE() << "the denoise lock is still held after the exception";
        std::_Exit(1);
    }
    EXPECT_EQ(result.get(), 0);
}

// Eight threads open, use and close channels at once, over and over: each
// channel cleans its own signal exactly as a channel alone does (the
// ThreadSanitizer build runs this against the denoise lock).
TEST_F(Denoise, EightThreadsAtOnceMatchOneChannelAlone) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 10;
    constexpr uint32_t kFrame = 320;
    const std::vector<uint8_t> noise = NoiseBytes(8 * kFrame, 11);
    auto clean = [&noise](std::vector<uint8_t>& out) {
        const int32_t channel = KtDenoiseOpen(8000, 0);
        if (channel < 0) return false;
        bool whole = true;
        for (uint32_t offset = 0; offset < noise.size(); offset += kFrame) {
            whole = KtDenoiseProcess(channel, noise.data() + offset, kFrame, out.data() + offset) ==
                        static_cast<int32_t>(kFrame) && whole;
        }
        KtDenoiseClose(channel);
        return whole;
    };
    std::vector<uint8_t> alone(noise.size());
    ASSERT_TRUE(clean(alone));
    ASSERT_NE(alone, noise);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<uint8_t> out(noise.size());
            for (int round = 0; round < kRounds; ++round) {
                if (!clean(out) || out != alone) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// Frame size and framing.

enum class Call { kData, kQuery, kNoDestination };

struct Step {
    Call call;
    uint32_t bytes;
    int32_t expected;
};

struct FramingCase {
    const char* name;
    uint32_t samplesPerSec;
    uint32_t bitsPerSample;  // 0: opened with KtDenoiseOpen
    std::vector<Step> steps;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class DenoiseFraming : public Denoise, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(DenoiseFraming, ProcessesWholeFramesOnly) {
    const FramingCase& c = GetParam();
    const int32_t channel = c.bitsPerSample == 0 ? KtDenoiseOpen(c.samplesPerSec, 7)
                                                 : KtDenoiseOpenEx(c.samplesPerSec, c.bitsPerSample, 7);
    ASSERT_EQ(channel, 0);
    constexpr uint8_t kGuard = 0x5A;
    uint32_t seed = 0;
    for (const Step& step : c.steps) {
        SCOPED_TRACE(testing::Message() << "call of " << step.bytes << " bytes");
        if (step.call == Call::kQuery) {
            EXPECT_EQ(KtDenoiseProcess(channel, nullptr, step.bytes, nullptr), step.expected);
            continue;
        }
        const std::vector<uint8_t> src = NoiseBytes(step.bytes, ++seed);
        std::vector<uint8_t> dst(step.bytes, kGuard);
        uint8_t* to = step.call == Call::kData ? dst.data() : nullptr;
        const int32_t done = KtDenoiseProcess(channel, src.data(), step.bytes, to);
        EXPECT_EQ(done, step.expected);
        // Bytes after the last whole frame are not written.
        const auto tail = dst.begin() + std::clamp<int32_t>(done, 0, static_cast<int32_t>(dst.size()));
        EXPECT_TRUE(std::all_of(tail, dst.end(), [](uint8_t b) { return b == kGuard; }));
    }
}

const FramingCase kFramingCases[] = {
    {"ShortFirstCallFixesNothing", 8000, 8,
     {{Call::kData, 199, 0}, {Call::kData, 320, 320}, {Call::kQuery, 639, 320}, {Call::kData, 700, 640}}},
    {"WideFramesFromTheFirstCall", 16000, 16,
     {{Call::kData, 1280, 1280}, {Call::kData, 1500, 1280}, {Call::kQuery, 1500, 1280}, {Call::kQuery, 639, 0}}},
    {"LongFirstCallHalvesTheFrame", 8000, 8,
     {{Call::kData, 1000, 1000}, {Call::kQuery, 999, 750}, {Call::kData, 251, 250}}},
    {"SizeQueryFixesTheFrameSize", 8000, 8,
     {{Call::kQuery, 0, 0}, {Call::kQuery, 300, 300}, {Call::kData, 599, 300}, {Call::kQuery, 0, 0}}},
    {"WideFirstCallCountsSamples", 16000, 16,
     {{Call::kData, 399, 0}, {Call::kData, 400, 400}, {Call::kData, 801, 800}, {Call::kQuery, 799, 400}}},
    {"NullDestinationProcessesNothing", 8000, 8,
     {{Call::kNoDestination, 320, 0}, {Call::kData, 1000, 1000}, {Call::kNoDestination, 1000, 0}}},
    {"PlainOpenAtSixteenKilohertzProcessesNothing", 16000, 0,
     {{Call::kData, 320, 0}, {Call::kQuery, 320, 0}, {Call::kData, 4000, 0}}},
    {"EightKilohertzSixteenBitProcessesNothing", 8000, 16, {{Call::kData, 640, 0}, {Call::kQuery, 640, 0}}},
    {"ElevenKilohertzProcessesNothing", 11025, 16, {{Call::kData, 640, 0}, {Call::kQuery, 640, 0}}},
    {"ZeroRateProcessesNothing", 0, 8, {{Call::kData, 640, 0}, {Call::kQuery, 640, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DenoiseFraming, testing::ValuesIn(kFramingCases),
                         [](const testing::TestParamInfo<FramingCase>& info) { return info.param.name; });

TEST_F(Denoise, EightBitFramesReachThePreprocessorAsSixteenBitSamples) {
    ASSERT_EQ(KtDenoiseOpen(8000, 0), 0);
    std::vector<uint8_t> src(320);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> dst(320);
    g_firstFrame.clear();
    g_captureSamples = src.size();
    const int32_t done = KtDenoiseProcess(0, src.data(), 320, dst.data());
    g_captureSamples = 0;
    ASSERT_EQ(done, 320);
    ASSERT_EQ(g_firstFrame.size(), src.size());
    EXPECT_EQ(g_firstFrame[128], 0);
    EXPECT_EQ(g_firstFrame[0], -32768);
    EXPECT_EQ(g_firstFrame[255], 32512);
    for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(g_firstFrame[i], src[i] * 256 - 32768) << i;
}

// ---------------------------------------------------------------------------
// Against the preprocessor run directly, and the effect on noisy speech.

// The 6 s speech sample of the tree, 8000 Hz 16-bit mono.
std::vector<int16_t> Speech8k() {
    const auto path = std::filesystem::path(ZV_FIXTURES_DIR).parent_path().parent_path() / "tools/sample/speech_8k.raw";
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return zv::test::Samples16(bytes);
}

// 16000 Hz speech from the 8000 Hz sample, by linear interpolation.
std::vector<int16_t> Speech16k() {
    const std::vector<int16_t> narrow = Speech8k();
    std::vector<int16_t> wide;
    for (size_t i = 0; i < narrow.size(); ++i) {
        const int next = i + 1 < narrow.size() ? narrow[i + 1] : narrow[i];
        wide.push_back(narrow[i]);
        wide.push_back(static_cast<int16_t>((narrow[i] + next) / 2));
    }
    return wide;
}

struct Shape {
    const char* name;
    uint32_t samplesPerSec;
    uint32_t bitsPerSample;
    double minGainDb;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

class DenoiseShape : public Denoise, public ::testing::WithParamInterface<Shape> {
protected:
    bool Narrow() const { return GetParam().bitsPerSample == 8; }

    // The clean speech, repeated `times`.
    std::vector<int16_t> Speech(int times) const {
        const std::vector<int16_t> once = Narrow() ? Speech8k() : Speech16k();
        EXPECT_GT(once.size(), 40000u) << "speech sample missing";
        std::vector<int16_t> speech;
        for (int t = 0; t < times; ++t) speech.insert(speech.end(), once.begin(), once.end());
        return speech;
    }

    // Speech plus seeded uniform white noise at `snrDb`, clipped to 16 bits.
    static std::vector<int16_t> AddNoise(const std::vector<int16_t>& speech, double snrDb, uint32_t seed) {
        double power = 0;
        for (const int16_t s : speech) power += double(s) * s;
        power /= static_cast<double>(speech.size());
        // Uniform noise on [-a, a] has power a^2 / 3.
        const double amplitude = std::sqrt(3 * power / std::pow(10.0, snrDb / 10));
        std::mt19937 random(seed);
        std::vector<int16_t> noisy(speech.size());
        for (size_t i = 0; i < speech.size(); ++i) {
            const double u = random() / 4294967295.0 * 2 - 1;
            noisy[i] = static_cast<int16_t>(std::clamp(std::lround(speech[i] + amplitude * u), -32768L, 32767L));
        }
        return noisy;
    }

    // Samples in the channel's byte layout.
    std::vector<uint8_t> ToBytes(const std::vector<int16_t>& samples) const {
        if (!Narrow()) return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                                   reinterpret_cast<const uint8_t*>(samples.data() + samples.size()));
        std::vector<uint8_t> bytes(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) bytes[i] = static_cast<uint8_t>((samples[i] >> 8) + 128);
        return bytes;
    }

    std::vector<double> FromBytes(const std::vector<uint8_t>& bytes) const {
        std::vector<double> samples;
        if (Narrow()) {
            for (const uint8_t b : bytes) samples.push_back((b - 128) * 256.0);
        } else {
            for (const int16_t s : zv::test::Samples16(bytes)) samples.push_back(s);
        }
        return samples;
    }

    // Cleans `bytes` in place through channel 0 as a streaming caller does: a
    // first call of `frameBytes`, then calls of `chunk` bytes, each starting
    // where the last whole frame ended. Returns the bytes processed.
    static size_t CleanInPlace(std::vector<uint8_t>& bytes, uint32_t frameBytes, uint32_t chunk) {
        if (bytes.size() < frameBytes) return 0;
        size_t done = static_cast<size_t>(KtDenoiseProcess(0, bytes.data(), frameBytes, bytes.data()));
        for (;;) {
            const uint32_t length = static_cast<uint32_t>(std::min<size_t>(chunk, bytes.size() - done));
            const int32_t n = KtDenoiseProcess(0, bytes.data() + done, length, bytes.data() + done);
            if (n <= 0) return done;
            done += static_cast<size_t>(n);
        }
    }

    uint32_t SampleBytes() const { return Narrow() ? 1 : 2; }
};

constexpr uint32_t kFrameSize = 320;

// Runs speexdsp's preprocessor directly, with the channel's settings.
std::vector<int16_t> PreprocessDirectly(std::vector<int16_t> samples, uint32_t samplesPerSec) {
    SpeexPreprocessState* state = speex_preprocess_state_init(kFrameSize, static_cast<int>(samplesPerSec));
    int32_t on = 1;
    float level = 0.3f;
    float decay = 0.4f;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &level);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &decay);
    samples.resize(samples.size() / kFrameSize * kFrameSize);
    for (size_t at = 0; at < samples.size(); at += kFrameSize) speex_preprocess_run(state, samples.data() + at);
    speex_preprocess_state_destroy(state);
    return samples;
}

TEST_P(DenoiseShape, MatchesThePreprocessorRunDirectly) {
    const std::vector<int16_t> noisy = AddNoise(Speech(1), 10, 77);
    ASSERT_EQ(KtDenoiseOpenEx(GetParam().samplesPerSec, GetParam().bitsPerSample, 0), 0);
    std::vector<uint8_t> bytes = ToBytes(noisy);
    const size_t done = CleanInPlace(bytes, kFrameSize * SampleBytes(), 2500);
    bytes.resize(done);

    // The reference sees the samples that the caller's bytes stand for.
    std::vector<int16_t> input(noisy.size());
    const std::vector<double> decoded = FromBytes(ToBytes(noisy));
    std::transform(decoded.begin(), decoded.end(), input.begin(), [](double s) { return static_cast<int16_t>(s); });
    const std::vector<int16_t> expected = PreprocessDirectly(input, GetParam().samplesPerSec);
    ASSERT_EQ(done, expected.size() * SampleBytes());
    const std::vector<uint8_t> want = ToBytes(expected);
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), want.begin()).first;
    EXPECT_EQ(differ - bytes.begin(), bytes.end() - bytes.begin()) << "first differing byte";
}

TEST_P(DenoiseShape, RaisesTheSnrOfNoisySpeech) {
    // Two passes of the sample; the second is measured, once the noise
    // estimate has settled.
    const std::vector<int16_t> clean = Speech(2);
    std::vector<uint8_t> bytes = ToBytes(AddNoise(clean, 10, 2024));
    const std::vector<double> noisy = FromBytes(bytes);
    ASSERT_EQ(KtDenoiseOpenEx(GetParam().samplesPerSec, GetParam().bitsPerSample, 0), 0);
    const size_t done = CleanInPlace(bytes, kFrameSize * SampleBytes(), 4000);
    bytes.resize(done);
    const std::vector<double> cleaned = FromBytes(bytes);

    // The preprocessor's output lags its input by one frame.
    std::vector<double> reference(clean.begin(), clean.end());
    std::vector<double> aligned(cleaned.begin() + kFrameSize, cleaned.end());
    const size_t begin = clean.size() / 2;
    const size_t end = aligned.size();
    const double before = zv::test::SnrDb(reference, noisy, begin, end);
    const double after = zv::test::SnrDb(reference, aligned, begin, end);
    std::cout << GetParam().name << ": SNR " << before << " dB -> " << after << " dB, gain " << after - before
              << " dB\n";
    RecordProperty("snr_gain_db", std::to_string(after - before));
    EXPECT_NEAR(before, 10, 0.5);
    EXPECT_GT(after - before, GetParam().minGainDb);
}

const Shape kShapes[] = {
    {"Narrow8kHz8Bit", 8000, 8, 2.0},
    {"Wide16kHz16Bit", 16000, 16, 3.5},
};

INSTANTIATE_TEST_SUITE_P(Shapes, DenoiseShape, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The denoise lock.

pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// True when the thread sits in a futex wait.
bool InFutexWait(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return static_cast<bool>(in >> number) && number == SYS_futex;
}

// Waits until the caller thread is seen blocked in a futex wait for 20
// consecutive polls; false if it returns first (or after 20 s).
bool BlockedBeforeReturning(const std::atomic<pid_t>& tid, const std::atomic<bool>& returned) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int seen = 0;
    while (seen < 20 && !returned && std::chrono::steady_clock::now() < deadline) {
        seen = tid != 0 && InFutexWait(tid) ? seen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen == 20 && !returned;
}

struct LockedCall {
    const char* name;
    std::function<int32_t()> call;
    int32_t expected;
};

void PrintTo(const LockedCall& call, std::ostream* os) { *os << call.name; }

class DenoiseLockTest : public Denoise, public ::testing::WithParamInterface<LockedCall> {};

// Channel 0 is held inside a processing call; channel 1 is open and idle, so
// every call below could complete at once if nothing held it back.
TEST_P(DenoiseLockTest, CallWaitsForTheProcessingInProgress) {
    ASSERT_EQ(KtDenoiseOpenEx(16000, 16, 0), 0);
    ASSERT_EQ(KtDenoiseOpen(8000, 0), 1);
    std::vector<uint8_t> frame(1280), out(1280);

    g_gate.Close();
    std::thread processing([&] { KtDenoiseProcess(0, frame.data(), 1280, out.data()); });
    g_gate.WaitUntilEntered();

    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    int32_t result = 0;
    std::thread caller([&] {
        tid = ThreadId();
        result = GetParam().call();
        returned = true;
    });
    const bool blocked = BlockedBeforeReturning(tid, returned);
    const int overtaken = g_gate.Overtaken();
    g_gate.Open();
    processing.join();
    caller.join();
    EXPECT_TRUE(blocked) << GetParam().name << " returned while another denoise call was in progress";
    EXPECT_EQ(overtaken, 0) << "a frame was processed while another call was in progress";
    EXPECT_EQ(result, GetParam().expected);
}

std::vector<uint8_t> g_silence(320, 128);
std::vector<uint8_t> g_sink(320);

const LockedCall kLockedCalls[] = {
    {"Open", [] { return KtDenoiseOpen(8000, 0); }, 2},
    {"OpenEx", [] { return KtDenoiseOpenEx(16000, 16, 0); }, 2},
    {"Process", [] { return KtDenoiseProcess(1, g_silence.data(), 320, g_sink.data()); }, 320},
    {"SizeQuery", [] { return KtDenoiseProcess(1, nullptr, 320, nullptr); }, 320},
    {"ProcessUnknownChannel", [] { return KtDenoiseProcess(40, g_silence.data(), 320, g_sink.data()); }, 0},
    {"Close", [] { return KtDenoiseClose(1); }, 1},
};

INSTANTIATE_TEST_SUITE_P(Calls, DenoiseLockTest, testing::ValuesIn(kLockedCalls),
                         [](const testing::TestParamInfo<LockedCall>& info) { return info.param.name; });

}  // namespace
