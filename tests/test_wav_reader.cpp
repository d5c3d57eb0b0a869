// The WAV recording reader through the exports: header, private records,
// positions and seeks, frame-indexed AAC, raw access and hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "wav_fixture.h"
#include "wav_reader_support.h"

namespace zv::test {
namespace {

// The multiplier 7 makes neighbouring bytes differ, and adding i >> 8 shifts each 256-byte page by
// one: byte 0 is 0, byte 1 is 7, byte 256 is 1. Without that term the pattern would repeat every
// 256 bytes, and a read or seek off by a multiple of 256 would still compare equal.
Bytes Ramp(size_t bytes) {
    Bytes out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return out;
}

// Builds the 16-byte body of an "ORN " chunk: eight little-endian 16-bit values in SYSTEMTIME
// order, so the 3 after the month is the day of the week and 23 the day. Only the year varies,
// because a year of 0 is what makes the start time count as absent.
Bytes StartTimeBody(uint16_t year) {
    Bytes out;
    for (uint16_t v : {year, uint16_t{12}, uint16_t{3}, uint16_t{23}, uint16_t{15}, uint16_t{4}, uint16_t{5},
                       uint16_t{678}}) {
        PutLe16(out, v);
    }
    return out;
}

// At 8000 samples of 2 bytes a second, 16 bytes last one millisecond, so 1600 bytes give a
// duration of 100.
Bytes Pcm16Mono8k(size_t bytes) { return WaveFile(PcmFormat(8000, 1, 16), Ramp(bytes)); }

// The output format asked for equals the file's, so bytes can be compared without a tolerance.
// 16000 bytes at 16000 bytes per second last 1000 ms, and reading 4000 of them moves the position
// to 250 ms.
TEST(WavReader, PcmFileDurationPositionAndOneToOneReading) {
    const Bytes data = Ramp(16000);
    Reader r(WriteTemp("pcm16k.wav", WaveFile(PcmFormat(8000, 1, 16), data)), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(KtAudioGetDuration(r.get()), 1000);
    EXPECT_EQ(KtAudioGetTime(r.get()), 0u);
    Bytes buffer(4000);
    uint32_t got = 0;
    ASSERT_EQ(KtAudioReadData(r.get(), buffer.data(), 4000, &got), 1);
    EXPECT_EQ(got, 4000u);
    EXPECT_EQ(KtAudioGetTime(r.get()), 250u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin()));
    // ReadAll goes on from the current position, so it returns the 12000 bytes after the first
    // read and compares them from offset 4000.
    const Bytes rest = r.ReadAll(3000);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), data.begin() + 4000));
    EXPECT_EQ(rest.size(), 12000u);
    // The end stays the end.
    EXPECT_EQ(KtAudioReadData(r.get(), buffer.data(), 4000, &got), 0);
    // The count still held 4000 from the first read, so a 0 here shows that a read at the end
    // writes it as well as returning 0.
    EXPECT_EQ(got, 0u);
}

// Stereo PCM whose file ends inside a sample frame, read in its own format
// and converted to mono: the whole frames come out, in any read size.
TEST(WavReader, PcmCutInsideAFrameReadsItsWholeFrames) {
    // 8002 bytes are 2000 stereo frames of 4 bytes and half a frame. The chunk claims 0xFFFF
    // bytes, more than the file holds, so the end of the file decides where the data stops.
    const Bytes data = Ramp(8002);
    const Bytes file = Container("RIFF", "WAVE",
                                 {Chunk("fmt ", FormatBytes(PcmFormat(8000, 2, 16), {}, true)),
                                  Chunk("data", data, 0xFFFF)});
    const std::string path = WriteTemp("pcm_cut_in_frame.wav", file);
    const Bytes whole(data.begin(), data.end() - 2);
    // 4 bytes is a single stereo frame, 1002 is no multiple of a frame, and 1 << 20 takes the
    // whole file in one call. In mono each 4-byte frame becomes one 2-byte sample, hence 4000
    // bytes from 8000.
    for (const uint32_t piece : {4u, 1002u, 4096u, 1u << 20}) {
        Reader stereo(path, 2, 8000, 16);
        ASSERT_TRUE(stereo.opened());
        EXPECT_EQ(stereo.ReadAll(piece), whole) << piece << " bytes a read";
        Reader mono(path, 1, 8000, 16);
        ASSERT_TRUE(mono.opened());
        EXPECT_EQ(mono.ReadAll(piece).size(), whole.size() / 2) << piece << " bytes a read";
    }
}

// The range of valid times includes both ends: -1 and 1001 are refused, while 1000, the duration
// itself, is accepted and leaves nothing to read. 500 ms is byte 8000 of 16000.
TEST(WavReader, SeeksWithinTheDurationOnly) {
    const Bytes data = Ramp(16000);
    Reader r(WriteTemp("seek.wav", WaveFile(PcmFormat(8000, 1, 16), data)), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(KtAudioSeekToTime(r.get(), -1), 0);
    EXPECT_EQ(KtAudioSeekToTime(r.get(), 1001), 0);
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 500), 1);
    EXPECT_EQ(KtAudioGetTime(r.get()), 500u);
    const Bytes tail = r.ReadAll(1000);
    ASSERT_EQ(tail.size(), 8000u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), data.begin() + 8000));
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 1000), 1);
    Bytes buffer(64);
    // Starts at a value no read here would give, so the 0 below must have been written by the
    // failing call.
    uint32_t got = 7;
    EXPECT_EQ(KtAudioReadData(r.get(), buffer.data(), 64, &got), 0);
    EXPECT_EQ(got, 0u);
    // Reaching the end is not final: a seek to 0 makes the whole recording readable again.
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 0), 1);
    EXPECT_EQ(r.ReadAll(4096), data);
}

TEST(WavReader, PrivateRecordsComeFromTheFirstListChunkOnly) {
    const WAVEFORMATEX f = PcmFormat(8000, 1, 16);
    Bytes kttz(KTTZ_RECORD_SIZE);
    // The bytes run from 1 to 112, none of them 0, so a record that was found cannot be mistaken
    // for the zeroed one a failed lookup leaves.
    std::iota(kttz.begin(), kttz.end(), uint8_t{1});
    const Bytes first = Container("RIFF", "WAVE",
                                  {Container("LIST", "INFO", {Chunk("ORN ", StartTimeBody(2026)), Chunk("KTTZ", kttz)}),
                                   Chunk("fmt ", FormatBytes(f, {}, true)), Chunk("data", Ramp(800))});
    Reader a(WriteTemp("records.wav", first), 1, 8000, 16);
    ASSERT_TRUE(a.opened());
    SYSTEMTIME t{};
    EXPECT_EQ(KtAudioGetFileStartTime(a.get(), &t), 1);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wMilliseconds, 678);
    Bytes record(KTTZ_RECORD_SIZE);
    EXPECT_EQ(KtAudioGetKTTZInfo(a.get(), record.data()), 1);
    EXPECT_EQ(record, kttz);

    // The first "LIST" chunk holds neither private record and the second holds a start time. The
    // search ends with the first list, so the file opens but reports no start time.
    const Bytes second = Container("RIFF", "WAVE",
                                   {Container("LIST", "INFO", {Chunk("ISFT", {'x', 0})}),
                                    Container("LIST", "INFO", {Chunk("ORN ", StartTimeBody(2026))}),
                                    Chunk("fmt ", FormatBytes(f, {}, true)), Chunk("data", Ramp(800))});
    Reader b(WriteTemp("second_list.wav", second), 1, 8000, 16);
    ASSERT_TRUE(b.opened());
    // A stale year and, further down, bytes of 0xEE stand in the outputs beforehand. Both calls
    // return 0 and must still clear what they were given, so a caller that ignores the result sees
    // zeros rather than old data.
    t.wYear = 99;
    EXPECT_EQ(KtAudioGetFileStartTime(b.get(), &t), 0);
    EXPECT_EQ(t.wYear, 0);
    record.assign(KTTZ_RECORD_SIZE, 0xEE);
    EXPECT_EQ(KtAudioGetKTTZInfo(b.get(), record.data()), 0);
    EXPECT_EQ(record, Bytes(KTTZ_RECORD_SIZE, 0));
}

TEST(WavReader, YearZeroStillFillsTheRecordAndATruncatedKttzIsNoRecord) {
    const WAVEFORMATEX f = PcmFormat(8000, 1, 16);
    // The "KTTZ" sub-chunk at the very end with only 100 of its 112 bytes.
    Bytes file = Container("RIFF", "WAVE",
                           {Chunk("fmt ", FormatBytes(f, {}, true)), Chunk("data", Ramp(800)),
                            Container("LIST", "INFO", {Chunk("ORN ", StartTimeBody(0)), Chunk("KTTZ", Bytes(100, 9))})});
    Reader r(WriteTemp("kttz_short.wav", file), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    SYSTEMTIME t{};
    // The return value depends on the year but the copy does not: with year 0 the call returns 0,
    // yet the month 12 from the chunk arrives.
    EXPECT_EQ(KtAudioGetFileStartTime(r.get(), &t), 0);
    EXPECT_EQ(t.wMonth, 12);
    Bytes record(KTTZ_RECORD_SIZE, 0xEE);
    EXPECT_EQ(KtAudioGetKTTZInfo(r.get(), record.data()), 0);
    // A short record is not handed out in part: the result is all zeros, with none of the 100
    // bytes of value 9 that the file does hold.
    EXPECT_EQ(record, Bytes(KTTZ_RECORD_SIZE, 0));
}

// One file that must not open. The name serves both as the temporary file's name and, up to its
// dot, as the name of the test case.
struct RefusedFile {
    const char* name;
    Bytes bytes;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RefusedFile. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RefusedFile& s, std::ostream* os) { *os << s.name; }

class RefusedWav : public testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedWav, DoesNotOpen) {
    const std::u16string path = Utf16(WriteTemp(GetParam().name, GetParam().bytes));
    // A marker that is only compared, never dereferenced. It shows that a refused open leaves the
    // caller's handle as it was instead of setting it to null.
    void* handle = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(KtAudioOpenW(WidePath(path).c_str(), 1, 8000, 16, &handle), 0);
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1));
}

// Changes one field of an otherwise valid record, so that a refusal can only come from that field.
// WithRate does the same for the sample rate and leaves the byte rate alone.
WAVEFORMATEX WithBlockAlign(WAVEFORMATEX f, uint16_t align) {
    f.nBlockAlign = align;
    return f;
}

WAVEFORMATEX WithRate(WAVEFORMATEX f, uint32_t rate) {
    f.nSamplesPerSec = rate;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RefusedWav,
    testing::Values(
        RefusedFile{"data_before_fmt.wav",
                    Container("RIFF", "WAVE",
                              {Chunk("data", Ramp(800)), Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true))})},
        RefusedFile{"not_wave.wav", Container("RIFF", "AVI ", {Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16)))})},
        RefusedFile{"no_data.wav", Container("RIFF", "WAVE", {Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16)))})},
        RefusedFile{"short_fmt.wav", Container("RIFF", "WAVE", {Chunk("fmt ", Bytes(12, 1)), Chunk("data", Ramp(8))})},
        RefusedFile{"block_align_0.wav", WaveFile(WithBlockAlign(PcmFormat(8000, 1, 16), 0), Ramp(800))},
        RefusedFile{"rate_0.wav", WaveFile(WithRate(PcmFormat(8000, 1, 16), 0), Ramp(800))},
        // An extra size beyond its "fmt " chunk.
        RefusedFile{"extra_beyond_chunk.wav",
                    Container("RIFF", "WAVE",
                              {Chunk("fmt ", [] {
                                   WAVEFORMATEX f = PcmFormat(8000, 1, 16);
                                   // The record must not be PCM here, since the extra size of a
                                   // PCM record is not read and the bad value would go unnoticed.
                                   f.wFormatTag = 6;
                                   f.wBitsPerSample = 8;
                                   Bytes b = FormatBytes(f, {1, 2});
                                   // Offset 16 is the low byte of the extra size, after the 16
                                   // bytes of fixed fields. It changes the size from 2 to 255
                                   // while only 2 extra bytes follow in the chunk.
                                   b[16] = 0xFF;
                                   return b;
                               }()),
                               Chunk("data", Ramp(800))})},
        RefusedFile{"random.wav", Ramp(5000)}, RefusedFile{"empty.wav", {}}),
    [](const testing::TestParamInfo<RefusedFile>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so the
        // extension is cut: "rate_0.wav" becomes "rate_0". The part before the dot must therefore
        // be unique in the list and free of other characters.
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

TEST(WavReader, SizesBeyondTheFileAreClampedToIt) {
    const Bytes data = Ramp(8000);
    const Bytes file = Container("RIFF", "WAVE",
                                 {Container("LIST", "INFO", {Chunk("ISFT", {'a', 'b'})}, 0x7FFFFFF0),
                                  Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true)),
                                  Chunk("data", data, 0xFFFFFFFF)},
                                 0xFFFFFFFF);
    // The oversized "LIST" chunk hides everything after it; the same file
    // with an honest list opens and reads what is there.
    Reader hidden(WriteTemp("list_too_long.wav", file), 1, 8000, 16);
    // Clamped to the file, the list still reaches its end, so neither "fmt " nor "data" is seen as
    // a chunk and the open fails.
    EXPECT_FALSE(hidden.opened());
    const Bytes honest = Container("RIFF", "WAVE",
                                   {Container("LIST", "INFO", {Chunk("ISFT", {'a', 'b'})}),
                                    Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true)),
                                    Chunk("data", data, 0xFFFFFFFF)},
                                   0xFFFFFFFF);
    Reader r(WriteTemp("data_too_long.wav", honest), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    // The duration comes from the 8000 bytes present, 8000 / 16 = 500 ms, not from the claimed
    // size of 0xFFFFFFFF.
    EXPECT_EQ(KtAudioGetDuration(r.get()), 500);
    EXPECT_EQ(r.ReadAll(3000), data);
}

// The 3-byte chunk is followed by a pad byte outside its stated size. A reader that stepped 3
// bytes instead of 4 would look for "fmt " one byte early and find no format.
TEST(WavReader, OddChunksArePadded) {
    const Bytes data = Ramp(1600);
    const Bytes file = Container("RIFF", "WAVE",
                                 {Chunk("junk", {1, 2, 3}), Chunk("fmt ", FormatBytes(PcmFormat(8000, 1, 16), {}, true)),
                                  Chunk("data", data)});
    Reader r(WriteTemp("odd.wav", file), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    EXPECT_EQ(r.ReadAll(1000), data);
}

TEST(WavReader, PathsAreUtf16) {
    // The name is given here as UTF-8 bytes and below as UTF-16 code units. Both must name the
    // same file for the wide open to succeed.
    WriteTemp("r\xC3\xA9union \xE2\x82\xAC.wav", Pcm16Mono8k(1600));
    void* reader = nullptr;
    std::u16string wide = Utf16(TempDir() + "/r");
    wide += u"\u00E9union \u20AC.wav";
    ASSERT_EQ(KtAudioOpenW(WidePath(wide).c_str(), 1, 8000, 16, &reader), 1);
    EXPECT_EQ(KtAudioGetDuration(reader), 100);
    KtAudioClose(reader);
    wide = Utf16(TempDir() + "/r");
    // A high surrogate with no low surrogate after it is not valid UTF-16, so the path names no
    // character sequence and the open is refused.
    wide += char16_t{0xD800};
    wide += u"union.wav";
    EXPECT_EQ(KtAudioOpenW(WidePath(wide).c_str(), 1, 8000, 16, &reader), 0);
    reader = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(KtAudioOpenA("", 1, 8000, 16, &reader), 0);
    EXPECT_EQ(reader, reinterpret_cast<void*>(0x1));
}

// Each call passes one null where a pointer is needed and keeps its other arguments valid, so the
// result can be traced to that one. The reader stays open throughout and is read at the end to
// show that the refused calls did not disturb it.
TEST(WavReader, ExportsRefuseNullArguments) {
    Reader r(WriteTemp("nulls.wav", Pcm16Mono8k(1600)), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    uint8_t buffer[16];
    uint32_t n = 0, t = 0;
    WAVEFORMATEX* format = nullptr;
    void* handle = nullptr;
    EXPECT_EQ(KtAudioOpenW(nullptr, 1, 8000, 16, &handle), 0);
    EXPECT_EQ(KtAudioOpenA(nullptr, 1, 8000, 16, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(KtAudioClose(nullptr), 0);
    EXPECT_EQ(KtAudioGetDuration(nullptr), 0);
    EXPECT_EQ(KtAudioGetTime(nullptr), 0u);
    EXPECT_EQ(KtAudioSeekToTime(nullptr, 0), 0);
    EXPECT_EQ(KtAudioReadData(nullptr, buffer, 16, &n), 0);
    EXPECT_EQ(KtAudioReadData(r.get(), nullptr, 16, &n), 0);
    EXPECT_EQ(KtAudioReadData(r.get(), buffer, 16, nullptr), 0);
    EXPECT_EQ(KtAudioGetFileStartTime(r.get(), nullptr), 0);
    EXPECT_EQ(KtAudioGetKTTZInfo(r.get(), nullptr), 0);
    EXPECT_EQ(KtAudioGetRawDataFormat(r.get(), nullptr, &n), 0);
    EXPECT_EQ(KtAudioGetRawDataFormat(r.get(), &format, nullptr), 0);
    EXPECT_EQ(KtAudioGetRawData(r.get(), nullptr, 16, &n, &t), 0);
    EXPECT_EQ(KtAudioGetRawData(r.get(), buffer, 16, nullptr, &t), 0);
    EXPECT_EQ(KtAudioDecRawDataOpen(nullptr, 1, 8000, 16, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(KtAudioSrcSizeToDstSize(nullptr, 100), 0u);
    EXPECT_EQ(KtAudioDecRawData(nullptr, buffer, 16, &n, buffer, 16, &t), 0);
    EXPECT_EQ(KtAudioDecRawDataClose(nullptr), 0);
    // A null buffer leaves the position where it was.
    EXPECT_EQ(KtAudioGetTime(r.get()), 0u);
    EXPECT_EQ(KtAudioReadData(r.get(), buffer, 16, &n), 1);
    EXPECT_EQ(n, 16u);
}

TEST(WavReader, RawAccessOfAnOrdinaryFile) {
    const Bytes data = Ramp(16000);
    Reader r(WriteTemp("raw.wav", WaveFile(PcmFormat(8000, 1, 16), data)), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    WAVEFORMATEX* format = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(KtAudioGetRawDataFormat(r.get(), &format, &size), 1);
    // 16 bytes of fixed fields and the 2-byte extra size, which is 0 for this file.
    EXPECT_EQ(size, 18u);
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->cbSize, 0);
    // One byte more than 2000 blocks of 2 bytes: raw reads hand out whole blocks only, so 4000
    // bytes come back and the odd one stays unused.
    Bytes buffer(4001);
    uint32_t got = 0, time = 9;
    EXPECT_EQ(KtAudioGetRawData(r.get(), buffer.data(), 1, &got, &time), 0);  // less than one block
    ASSERT_EQ(KtAudioGetRawData(r.get(), buffer.data(), 4001, &got, &time), 1);
    EXPECT_EQ(got, 4000u);
    EXPECT_EQ(time, 0u);
    ASSERT_EQ(KtAudioGetRawData(r.get(), buffer.data(), 4001, &got, &time), 1);
    // The time is that of the first byte returned, not of the position after the read: the first
    // call reports 0 and the second 4000 / 16 = 250 ms.
    EXPECT_EQ(time, 250u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, data.begin() + 4000));
}

TEST(WavReader, AacFramesAreIndexedAndSeekedFrameExactly) {
    std::vector<Bytes> frames = AdtsFrames(ReadFixture("aac/speech_8k_mono_16k.aac"));
    ASSERT_GE(frames.size(), 10u);
    frames.resize(10);
    Reader r(WriteTemp("aac10.wav", AacWave(frames, 8000, 1)), 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    // Ten frames of 1024 samples at 8000 Hz are 1280 ms. The duration counts the priming frame
    // too, although reading yields only nine frames of audio.
    EXPECT_EQ(KtAudioGetDuration(r.get()), 1280);
    const Bytes whole = r.ReadAll(4096);
    // The decoder's first frame primes it: nine frames of audio come out.
    EXPECT_EQ(whole.size(), 9u * 1024 * 2);

    ASSERT_EQ(KtAudioSeekToTime(r.get(), 200), 1);
    EXPECT_EQ(KtAudioGetTime(r.get()), 199u);  // sample 1599
    const Bytes tail = r.ReadAll(1000);
    // The seek is exact to the sample even though it lands inside a frame: 1599 samples of 2 bytes
    // are missing from the front, and the rest must match the continuous reading byte for byte.
    ASSERT_EQ(tail.size(), whole.size() - 1599 * 2);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 1599 * 2));

    // Raw access starts with the frame the seek found.
    Bytes buffer(4096);
    uint32_t got = 0, time = 0;
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 200), 1);
    // With room for one byte less than the frame, the call succeeds with a count of 0 and does not
    // step past the frame, so the next call with enough room still gets it. A PCM file instead
    // returns 0 when the buffer is smaller than a block.
    ASSERT_EQ(KtAudioGetRawData(r.get(), buffer.data(), static_cast<uint32_t>(frames[1].size()) - 1, &got, &time), 1);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(KtAudioGetRawData(r.get(), buffer.data(), static_cast<uint32_t>(frames[1].size()), &got, &time), 1);
    EXPECT_EQ(got, frames[1].size());
    // Sample 1599 lies in the second frame, samples 1024 to 2047. Raw access reports that frame's
    // start, 1024 / 8 = 128 ms, and not the time sought.
    EXPECT_EQ(time, 128u);
    EXPECT_TRUE(std::equal(frames[1].begin(), frames[1].end(), buffer.begin()));

    // At the duration the reader is at the end.
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 1280), 1);
    EXPECT_EQ(KtAudioReadData(r.get(), buffer.data(), 4096, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(KtAudioSeekToTime(r.get(), 1281), 0);
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 0), 1);
    // Reads of 666 bytes do not line up with the 2048 bytes a frame decodes to, so this also shows
    // that the read size does not change the audio.
    EXPECT_EQ(r.ReadAll(333 * 2), whole);
}

TEST(WavReader, AdpcmByteRateComesFromTheBlockLayout) {
    // FFmpeg stores 16000 bytes per second in this IMA ADPCM file: 4 blocks
    // of 1024 bytes, 2041 samples each, at 8000 Hz hold 1020 ms.
    const std::string path = FixturePath("acm/ima_ffmpeg_mono.wav");
    const WavFixture wav = ReadWavFixture("acm/ima_ffmpeg_mono.wav");
    ASSERT_EQ(const_cast<WavFixture&>(wav).record()->nAvgBytesPerSec, 16000u);
    Reader r(path, 1, 8000, 16);
    ASSERT_TRUE(r.opened());
    // 4 * 2041 = 8164 samples at 8 per millisecond give 1020 after rounding down. The stored rate
    // would have given 4096 * 1000 / 16000 = 256 ms.
    EXPECT_EQ(KtAudioGetDuration(r.get()), 1020);
    // A seek lands on the block that holds the time's sample and reports
    // that block's start: 510 ms is sample 4080, in the second block
    // (samples 2041-4081); 511 ms is sample 4088, in the third.
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 510), 1);
    // The second block starts at sample 2041, and 2041 / 8 rounds down to 255. Three of the four
    // blocks are left to read from there.
    EXPECT_EQ(KtAudioGetTime(r.get()), 255u);
    EXPECT_EQ(r.ReadAll(4096).size(), 3u * 2041 * 2);
    ASSERT_EQ(KtAudioSeekToTime(r.get(), 511), 1);
    EXPECT_EQ(KtAudioGetTime(r.get()), 510u);
    EXPECT_EQ(r.ReadAll(4096).size(), 2u * 2041 * 2);
}

TEST(WavReader, RawDecodingCarriesStateAcrossCalls) {
    const WAVEFORMATEX source = PcmFormat(8000, 1, 16);
    void* decoder = nullptr;
    // The 16-byte form of a PCM record: its extra size is not read.
    ASSERT_EQ(KtAudioDecRawDataOpen(&source, 1, 8000, 16, &decoder), 1);
    const Bytes data = Ramp(20000);
    Bytes out(20000);
    uint32_t used = 9, produced = 9;
    // An empty input is no error: the call returns 1 and sets both counts to 0, replacing the 9s.
    ASSERT_EQ(KtAudioDecRawData(decoder, data.data(), 0, &used, out.data(), 20000, &produced), 1);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(produced, 0u);
    ASSERT_EQ(KtAudioDecRawData(decoder, data.data(), 20000, &used, out.data(), 20000, &produced), 1);
    EXPECT_EQ(used, 20000u);
    EXPECT_EQ(produced, 20000u);
    EXPECT_EQ(out, data);
    // The size estimate is an upper bound for sizing the destination, so it may exceed the 20000
    // bytes produced but must not fall below them.
    EXPECT_GE(KtAudioSrcSizeToDstSize(decoder, 20000), 20000u);
    EXPECT_EQ(KtAudioDecRawDataClose(decoder), 1);

    // 8000 -> 16000 Hz, 8-bit out, into a destination too small: what does
    // not fit waits, and the input is taken once.
    ASSERT_EQ(KtAudioDecRawDataOpen(&source, 1, 16000, 8, &decoder), 1);
    Bytes whole;
    size_t offered = 0;
    Bytes small(333);
    // Once all input is taken, n is 0 and further calls only drain the output that waits; the loop
    // ends when such a call yields nothing. At 333 bytes a call, about 20000 bytes of output need
    // some 60 calls, far more than the 20 pieces of input. The limit of 10000 stops a decoder that
    // makes no progress.
    for (int calls = 0; calls < 10000 && (offered < data.size() || produced > 0); ++calls) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, data.size() - offered));
        ASSERT_EQ(KtAudioDecRawData(decoder, data.data() + offered, n, &used, small.data(), 333, &produced), 1);
        // Advances by what the decoder took, not by what was offered, so input it leaves behind is
        // offered again.
        offered += used;
        whole.insert(whole.end(), small.begin(), small.begin() + produced);
    }
    EXPECT_EQ(offered, data.size());
    // Without the end flag the rate change keeps back at most 60 ms.
    EXPECT_LE(whole.size(), 20000u);
    // 10000 samples doubled in rate and stored in 8 bits make 20000 bytes; 60 ms at 16000 Hz is
    // 960, so at least 19040 must have come out.
    EXPECT_GE(whole.size(), 20000u - 16000u * 60 / 1000);
    KtAudioDecRawDataClose(decoder);

    WAVEFORMATEX broken = source;
    broken.nSamplesPerSec = 0;
    EXPECT_EQ(KtAudioDecRawDataOpen(&broken, 1, 8000, 16, &decoder), 0);
}

}  // namespace
}  // namespace zv::test
