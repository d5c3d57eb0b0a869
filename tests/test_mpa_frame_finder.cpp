// The MPEG audio decoder kit on plain byte buffers: frame headers, the
// "Xing" reader and the frame finder's synchronisation, lock and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "mpa_test_support.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/trailing_tags.h"
#include "platform/mpeg/xing_header.h"
#include "test_support.h"

namespace zv::test {
namespace {

using platform::CMpaFrameFinder;
using platform::MpaFrame;
using platform::MpaFrameHeader;

// Gives hand-built and fixture bytes to four parts of the decoder kit: the header parser, the Xing
// reader, the frame finder and the search for tags behind the audio. The finder is driven like a
// pump: frames are drained, then at most Room() bytes are fed, and EndInput() follows the last
// byte. Piece sizes come from seeded generators, so runs repeat. In built streams the expected
// positions are multiples of 417, the length of one silent frame, plus whatever was put between.
struct HeaderCase {
    const char* what;
    uint8_t bytes[4];
    int layer;
    uint32_t rate;
    uint32_t frameLength;
    uint32_t samplesPerFrame;
    double exactLength;
};

constexpr HeaderCase kHeaders[] = {
    {"MPEG-1 III 128k 44100", {0xFF, 0xFB, 0x90, 0x00}, 3, 44100, 417, 1152, 144000.0 * 128 / 44100},
    {"MPEG-1 III 128k 44100 padded", {0xFF, 0xFB, 0x92, 0x00}, 3, 44100, 418, 1152, 144000.0 * 128 / 44100},
    {"MPEG-2 III 64k 22050", {0xFF, 0xF3, 0x80, 0xC0}, 3, 22050, 208, 576, 72000.0 * 64 / 22050},
    {"MPEG-2.5 III 16k 8000", {0xFF, 0xE3, 0x28, 0xC4}, 3, 8000, 144, 576, 72000.0 * 16 / 8000},
    {"MPEG-1 II 192k 44100", {0xFF, 0xFD, 0xA0, 0x04}, 2, 44100, 626, 1152, 144000.0 * 192 / 44100},
    {"MPEG-2 II 64k 24000", {0xFF, 0xF5, 0x84, 0xC0}, 2, 24000, 384, 1152, 144000.0 * 64 / 24000},
    {"MPEG-1 I 384k 48000", {0xFF, 0xFF, 0xC4, 0x00}, 1, 48000, 384, 384, 48000.0 * 384 / 48000},
    {"MPEG-1 I 32k 44100 padded", {0xFF, 0xFF, 0x12, 0x00}, 1, 44100, 36, 384, 48000.0 * 32 / 44100},
    {"MPEG-2 I 256k 16000", {0xFF, 0xF7, 0xE8, 0x00}, 1, 16000, 768, 384, 48000.0 * 256 / 16000},
};

TEST(MpaFrameHeader, LengthsAndSamplesOfEveryLayerAndVersion) {
    for (const HeaderCase& c : kHeaders) {
        MpaFrameHeader h;
        ASSERT_TRUE(platform::ParseMpaFrameHeader(c.bytes, &h)) << c.what;
        EXPECT_EQ(h.layer, c.layer) << c.what;
        EXPECT_EQ(h.sampleRate, c.rate) << c.what;
        EXPECT_EQ(h.frameLength, c.frameLength) << c.what;
        EXPECT_EQ(h.samplesPerFrame, c.samplesPerFrame) << c.what;
        EXPECT_DOUBLE_EQ(h.exactLength, c.exactLength) << c.what;
    }
}

TEST(MpaFrameHeader, ReservedAndFreeFormatHeadersAreRefused) {
    const uint8_t refused[][4] = {
        {0xFF, 0xFB, 0x00, 0x00},  // free format
        {0xFF, 0xFB, 0xF0, 0x00},  // bit rate index 15
        {0xFF, 0xFB, 0x9C, 0x00},  // sampling frequency index 3
        {0xFF, 0xEB, 0x90, 0x00},  // reserved version
        {0xFF, 0xF9, 0x90, 0x00},  // reserved layer
        {0xFF, 0x7B, 0x90, 0x00},  // sync incomplete
        {0xFE, 0xFB, 0x90, 0x00},
    };
    for (const auto& bytes : refused) {
        MpaFrameHeader h;
        EXPECT_FALSE(platform::ParseMpaFrameHeader(bytes, &h)) << std::hex << int(bytes[1]) << int(bytes[2]);
    }
}

TEST(XingHeader, FieldsInsideTheFrameOnly) {
    std::vector<uint8_t> frame = SilentFrame();
    MpaFrameHeader h;
    ASSERT_TRUE(platform::ParseMpaFrameHeader(frame.data(), &h));
    // Offset 36 is the 4-byte header plus 32 bytes of side information in an MPEG-1 stereo frame.
    // Flags 7 announce frame count, byte count and table, in that order, big-endian: 0x1388 is
    // 5000 and 0x1000 is 4096.
    std::memcpy(frame.data() + 36, "Xing\0\0\0\x07\0\0\x13\x88\0\0\x10\0", 16);
    // The 100 table entries fill bytes 52 to 151, so a length of 151 below cuts off the last one,
    // and entry 99 is 2 * 99 = 198.
    for (size_t i = 0; i < 100; ++i) frame[52 + i] = static_cast<uint8_t>(i * 2);
    auto xing = platform::ReadXingHeader(h, frame.data(), frame.size());
    ASSERT_TRUE(xing);
    EXPECT_EQ(xing->frames, 5000u);
    EXPECT_EQ(xing->bytes, 4096u);
    ASSERT_TRUE(xing->toc);
    EXPECT_EQ((*xing->toc)[99], 198);
    // A table that runs past the frame is not read; nor is a frame too short for the text.
    EXPECT_FALSE(platform::ReadXingHeader(h, frame.data(), 151));
    EXPECT_FALSE(platform::ReadXingHeader(h, frame.data(), 38));
    // "Info" marks a frame without audio but is no header here.
    std::memcpy(frame.data() + 36, "Info", 4);
    // Only the four letters were replaced, so the fields behind them are still well formed and the
    // refusal rests on the name.
    EXPECT_FALSE(platform::ReadXingHeader(h, frame.data(), frame.size()));
    EXPECT_TRUE(platform::HasInfoTag(h, frame.data(), frame.size()));
    // Layer II frames carry no such tag.
    MpaFrameHeader layer2 = h;
    layer2.layer = 2;
    EXPECT_FALSE(platform::HasInfoTag(layer2, frame.data(), frame.size()));
}

struct Found {
    int64_t position;
    uint32_t length;
    bool operator==(const Found& o) const { return position == o.position && length == o.length; }
};

// Every frame of the bytes, fed in pieces drawn by the generator (at most max).
std::vector<Found> FindAll(CMpaFrameFinder& finder, const std::vector<uint8_t>& bytes, std::mt19937* random,
                           size_t maxPiece) {
    std::vector<Found> found;
    size_t fed = 0;
    MpaFrame frame;
    for (;;) {
        while (finder.NextFrame(&frame)) found.push_back({frame.position, frame.length});
        // GaveUp() has to end the loop too, as a finder that gave up yields no frames and the
        // input may still be far from its end.
        if (finder.GaveUp() || finder.InputEnded()) break;
        const size_t piece = std::min<size_t>({bytes.size() - fed, finder.Room(), 1 + (*random)() % maxPiece});
        fed += finder.Feed(bytes.data() + fed, piece);
        // Comes after the last byte and before another round of NextFrame, so frames that come out
        // only once the end is known are still collected.
        if (fed == bytes.size()) finder.EndInput();
    }
    return found;
}

TEST(MpaFrameFinder, SameFramesWhateverThePiecesFed) {
    for (const char* name : {"mpa/l3_vbr_44k_stereo.mp3", "mpa/l2_24k_mono.mp2", "mpa/l3_8k_mono.mp3"}) {
        const std::vector<uint8_t> bytes = ReadFixture(name);
        std::mt19937 random(7);
        CMpaFrameFinder whole;
        const std::vector<Found> reference = FindAll(whole, bytes, &random, 4096);
        ASSERT_FALSE(reference.empty()) << name;
        // The fixtures are frames back to back from the first byte to the last.
        int64_t next = 0;
        // Each frame must start where the one before it ended, and the sum must reach the file
        // size, so no frame is missed, doubled or cut.
        for (const Found& f : reference) {
            EXPECT_EQ(f.position, next) << name;
            next += f.length;
        }
        EXPECT_EQ(next, static_cast<int64_t>(bytes.size())) << name;
        for (const size_t maxPiece : {1, 7, 417}) {
            CMpaFrameFinder finder;
            EXPECT_EQ(FindAll(finder, bytes, &random, maxPiece), reference) << name << " " << maxPiece;
        }
    }
}

TEST(MpaFrameFinder, FramesOfAnotherStreamArePassedOver) {
    std::vector<uint8_t> bytes = SilentFrames(6);
    std::vector<uint8_t> other = SilentFrame();
    // The changed bit selects another sampling frequency, so this header now announces 144000 *
    // 128 / 48000 = 384 bytes though the buffer stays 417 long. The finder has to cross all 417 to
    // reach the next frame of the locked stream.
    other[2] |= 0x04;  // 48000 Hz: not the locked sampling frequency
    bytes.insert(bytes.begin() + 4 * 417, other.begin(), other.end());
    Append(&bytes, SilentFrames(2));
    std::mt19937 random(1);
    CMpaFrameFinder finder;
    const std::vector<Found> found = FindAll(finder, bytes, &random, 4096);
    ASSERT_EQ(found.size(), 8u);
    EXPECT_EQ(found[3].position, 3 * 417);
    EXPECT_EQ(found[4].position, 4 * 417 + static_cast<int64_t>(other.size()));
}

TEST(MpaFrameFinder, AfterAResetAHeaderInsideAudioNeedsItsSuccessor) {
    std::vector<uint8_t> bytes = SilentFrames(12);
    CMpaFrameFinder finder;
    std::mt19937 random(3);
    ASSERT_EQ(FindAll(finder, bytes, &random, 4096).size(), 12u);
    // A sync pattern in the body of frame 5, after the seek target.
    const size_t fake = 5 * 417 + 100;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
    std::copy(header, header + 4, bytes.begin() + fake);
    const size_t seekTo = 5 * 417 + 50;
    // Reset takes the stream position of the next byte to be fed, so positions found afterwards
    // still count from the start of the stream: 6 * 417 = 2502, not 367 from the seek point.
    finder.Reset(static_cast<int64_t>(seekTo));
    const std::vector<uint8_t> rest(bytes.begin() + static_cast<ptrdiff_t>(seekTo), bytes.end());
    const std::vector<Found> found = FindAll(finder, rest, &random, 4096);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().position, 6 * 417);
    EXPECT_TRUE(finder.Synchronised());
}

// Headers each a few bytes after the frame before them (as in tags, PCM or
// audio data) do not synchronise; the first chain back to back does.
TEST(MpaFrameFinder, SynchronisesOnlyOnHeadersBackToBack) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 20; ++i) {
        Append(&bytes, SilentFrame());
        // Ten zero bytes put the frames 427 apart while their headers announce 417, so none finds
        // its successor where it should be.
        bytes.resize(bytes.size() + 10, 0);
    }
    const auto chainStart = static_cast<int64_t>(bytes.size());
    Append(&bytes, SilentFrames(6));
    std::mt19937 random(9);
    CMpaFrameFinder finder;
    const std::vector<Found> found = FindAll(finder, bytes, &random, 4096);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found.front().position, chainStart);
}

// ID3v2 tags between frames, one larger than the window, are passed over
// whole; the frame behind a tag says so.
TEST(MpaFrameFinder, Id3v2TagsBetweenFramesArePassedOver) {
    // The size field holds seven bits a byte: 4 << 14 plus 0x20 << 7 is 65536 + 4096 = 69632. It
    // counts neither the 10-byte header nor the footer that flag 0x10 announces, hence 69652 bytes
    // in all.
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0x10, 0, 0x04, 0x20, 0};  // 69632 body bytes, a footer
    tag.resize(10 + 69632 + 10, 'x');
    std::vector<uint8_t> bytes = SilentFrames(5);
    Append(&bytes, tag);
    Append(&bytes, SilentFrames(5));
    for (const size_t maxPiece : {size_t{4096}, size_t{300}}) {
        std::mt19937 random(11);
        CMpaFrameFinder finder;
        std::vector<int64_t> positions;
        std::vector<bool> gaps;
        MpaFrame frame;
        size_t fed = 0;
        for (;;) {
            while (finder.NextFrame(&frame)) {
                positions.push_back(frame.position);
                gaps.push_back(frame.afterGap);
            }
            if (finder.InputEnded()) break;
            const size_t piece = std::min<size_t>({bytes.size() - fed, finder.Room(), 1 + random() % maxPiece});
            fed += finder.Feed(bytes.data() + fed, piece);
            if (fed == bytes.size()) finder.EndInput();
        }
        ASSERT_EQ(positions.size(), 10u) << maxPiece;
        EXPECT_EQ(positions[5], static_cast<int64_t>(5 * 417 + tag.size())) << maxPiece;
        EXPECT_EQ(std::count(gaps.begin(), gaps.end(), true), 1) << maxPiece;
        EXPECT_TRUE(gaps[5]) << maxPiece;
    }
}

// Tags after the frames, in the orders editors leave them: where the audio ends.
TEST(TrailingTags, EveryKindAndOrderEndsTheAudio) {
    const std::vector<uint8_t> audio = SilentFrames(3);
    std::vector<uint8_t> id3v1 = {'T', 'A', 'G'};
    id3v1.resize(128, 0);
    auto ape = [](bool header) {
        // Header and footer of an APE tag share this 32-byte layout: 8 letters, then version,
        // size, item count and flags as little-endian words, then 8 zero bytes.
        auto field = [](const char* text, uint32_t size, uint32_t flags) {
            std::vector<uint8_t> f(text, text + 8);
            for (const uint32_t v : {2000u, size, 1u, flags}) {
                for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
            f.resize(32, 0);
            return f;
        };
        std::vector<uint8_t> item = {4, 0, 0, 0, 0, 0, 0, 0, 'K', 'e', 'y', 0, 'c', 'a', 'l', 'l'};
        // The size counts items and footer but not the header: 16 + 32 = 48 in both variants. With
        // a header the tag is 80 bytes long, and in the footer only the top flag bit tells.
        const auto size = static_cast<uint32_t>(item.size() + 32);
        std::vector<uint8_t> tag = header ? field("APETAGEX", size, 0xA0000000u) : std::vector<uint8_t>{};
        Append(&tag, item);
        Append(&tag, field("APETAGEX", size, header ? 0x80000000u : 0));
        return tag;
    };
    // The body is 11 + 8 + 2 = 21 characters, which the six digits of the trailer repeat; they
    // leave out themselves and the closing mark.
    const std::string lyricsBody = "LYRICSBEGININD00002" "10";
    std::vector<uint8_t> lyrics2(lyricsBody.begin(), lyricsBody.end());
    const std::string trailer = "000021LYRICS200";
    lyrics2.insert(lyrics2.end(), trailer.begin(), trailer.end());
    const std::string lyrics1Text = "LYRICSBEGINsome words LYRICSEND";
    const std::vector<uint8_t> lyrics1(lyrics1Text.begin(), lyrics1Text.end());
    const std::vector<std::vector<std::vector<uint8_t>>> tails = {
        {}, {id3v1}, {ape(false)}, {ape(true)}, {lyrics2}, {lyrics1}, {ape(true), lyrics2, id3v1},
        {lyrics1, ape(false), id3v1}, {id3v1, id3v1}};
    for (size_t c = 0; c < tails.size(); ++c) {
        std::vector<uint8_t> file = audio;
        for (const auto& tag : tails[c]) Append(&file, tag);
        const auto readAt = [&file](int64_t at, uint8_t* buffer, size_t count) {
            if (at < 0 || static_cast<size_t>(at) > file.size() || file.size() - static_cast<size_t>(at) < count) {
                return false;
            }
            std::copy_n(file.begin() + at, count, buffer);
            return true;
        };
        EXPECT_EQ(platform::AudioEndBeforeTrailingTags(0, static_cast<int64_t>(file.size()), readAt),
                  static_cast<int64_t>(audio.size()))
            << "case " << c;
    }
    // A size that reaches before the audio's start is no tag.
    std::vector<uint8_t> file = audio;
    std::vector<uint8_t> footer = ape(false);
    footer.erase(footer.begin(), footer.end() - 32);
    // The low size bytes become 0xFFFF, so the tag would start 65535 bytes before the end of a
    // file of 1283, ahead of the audio start of 1000 passed below.
    footer[12] = 0xFF;
    footer[13] = 0xFF;
    Append(&file, footer);
    const auto readAt = [&file](int64_t at, uint8_t* buffer, size_t count) {
        std::copy_n(file.begin() + at, count, buffer);
        return true;
    };
    const auto length = static_cast<int64_t>(file.size());
    EXPECT_EQ(platform::AudioEndBeforeTrailingTags(1000, length, readAt), length);
}

// A stream that the end of the input cuts inside a frame: the whole frames
// before the cut one stand when the chain starts where the search began, or
// holds two whole frames anywhere; a header whose own frame runs past the end
// (a lone sync word in the last bytes of junk or a tag) never counts.
TEST(MpaFrameFinder, WholeFramesBeforeOneCutOffByTheEndStand) {
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    tag.resize(tag.size() + 20, 0);
    std::vector<uint8_t> junk(300);
    std::mt19937 fill(17);
    for (uint8_t& b : junk) b = static_cast<uint8_t>(fill() & 0x7F);  // no sync bits
    const std::vector<uint8_t> frame = SilentFrame();
    const std::vector<uint8_t> cut(frame.begin(), frame.begin() + 200);
    const std::vector<uint8_t> headerOnly(frame.begin(), frame.begin() + 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> before;  // the whole frames
        size_t whole;
        std::vector<uint8_t> after;
        size_t found;  // frames found, from the first whole one on
    };
    const std::vector<Case> cases = {
        {"one frame, one cut off", {}, 1, cut, 1},
        {"two frames, one cut off", {}, 2, cut, 2},
        {"a tag, one frame, one cut off", tag, 1, cut, 1},
        {"junk, two frames, one cut off", junk, 2, cut, 2},
        {"junk, one frame, one cut off", junk, 1, cut, 0},
        {"junk and a lone header cut off", junk, 0, cut, 0},
        {"a lone header cut off", {}, 0, cut, 0},
        {"junk and three bytes of a header", junk, 0, headerOnly, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.before;
        Append(&bytes, SilentFrames(c.whole));
        Append(&bytes, c.after);
        for (const size_t maxPiece : {size_t{4096}, size_t{13}}) {
            std::mt19937 random(2);
            CMpaFrameFinder finder;
            const std::vector<Found> found = FindAll(finder, bytes, &random, maxPiece);
            ASSERT_EQ(found.size(), c.found) << c.what << ", pieces up to " << maxPiece;
            for (size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].position, static_cast<int64_t>(c.before.size() + i * frame.size())) << c.what;
            }
        }
    }
}

TEST(MpaFrameFinder, GivesUpWhenItsWindowFillsWithoutSynchronisation) {
    std::vector<uint8_t> bytes(200000, 0xFF);  // sync bits everywhere, no valid header
    std::mt19937 random(5);
    CMpaFrameFinder finder;
    EXPECT_TRUE(FindAll(finder, bytes, &random, 4096).empty());
    EXPECT_TRUE(finder.GaveUp());
    EXPECT_FALSE(finder.Synchronised());
    // A reset before any lock starts the search afresh.
    finder.Reset(0);
    EXPECT_FALSE(finder.GaveUp());
    const std::vector<uint8_t> frames = SilentFrames(8);
    // The same finder, not a new one, so all 8 frames come out only if the reset cleared the state
    // of giving up.
    EXPECT_EQ(FindAll(finder, frames, &random, 4096).size(), 8u);
}

}  // namespace
}  // namespace zv::test
