// The ADTS header parser and the stream lock over it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/adts_header.h"
#include "core/adts_stream_lock.h"

namespace zv::test {
namespace {

using core::AdtsHeader;
using core::AdtsStreamLock;
using core::ParseAdtsHeader;

// Header fields as the format lays them out (bits, most significant first).
struct Fields {
    uint32_t syncword = 0xFFF, id = 0, layer = 0, protectionAbsent = 1;
    uint32_t profile = 1, samplingIndex = 11, channels = 1, frameLength = 200, blocksMinusOne = 0;
};

// Packs the fields into one 56-bit number and writes it out as seven bytes. The widths have to add
// up to 56, since a changed width shifts each field packed before it. The default fields give FF
// F1 6C 40 19 1F FC.
std::array<uint8_t, 7> Header(const Fields& f) {
    std::array<uint8_t, 7> h{};
    uint64_t bits = 0;
    // The mask cuts a value to its width, so one that is too large cannot spill into the fields
    // already packed: a frameLength of 8192 would become 0.
    auto put = [&bits](uint32_t value, int width) { bits = (bits << width) | (value & ((1u << width) - 1)); };
    put(f.syncword, 12), put(f.id, 1), put(f.layer, 2), put(f.protectionAbsent, 1);
    put(f.profile, 2), put(f.samplingIndex, 4), put(0, 1), put(f.channels, 3), put(0, 4);
    put(f.frameLength, 13), put(0x7FF, 11), put(f.blocksMinusOne, 2);
    // Most significant byte first: i = 0 takes bits 55 to 48, i = 6 the lowest eight.
    for (int i = 0; i < 7; ++i) h[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * (6 - i)));
    return h;
}

struct ParseCase {
    const char* name;
    Fields fields;
    // Length told to the parser. The array behind it has seven bytes, so a case may give less but
    // not more.
    size_t available;
    // Two separate results: a header can be in sync and still not valid, as when its frame length
    // is less than the header itself.
    bool sync, valid;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

const Fields kFields{};

class AdtsHeaderParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AdtsHeaderParse, ReadsTheFieldsOfTheHeaderBytes) {
    const ParseCase& c = GetParam();
    const std::array<uint8_t, 7> bytes = Header(c.fields);
    const AdtsHeader h = ParseAdtsHeader(bytes.data(), c.available);
    EXPECT_EQ(h.sync, c.sync);
    EXPECT_EQ(h.valid(), c.valid);
    // Without sync the fields are not compared, but a header that is in sync and not valid still
    // has to report them.
    if (!c.sync) return;
    EXPECT_EQ(h.frameLength, c.fields.frameLength);
    // The header stores the count less one, so 3 reads back as 4 blocks.
    EXPECT_EQ(h.rawBlocks, c.fields.blocksMinusOne + 1);
    EXPECT_EQ(h.samplingIndex, c.fields.samplingIndex);
    EXPECT_EQ(h.channelConfiguration, c.fields.channels);
    EXPECT_EQ(h.objectType, c.fields.profile + 1);
    // The bit says that protection is absent, hence the reversal: 0 means that a CRC is present.
    EXPECT_EQ(h.protection, c.fields.protectionAbsent == 0);
}

// The frame lengths sit on both sides of the limits: 6 and 7 for the plain seven-byte header, 8
// and 9 for one with two CRC bytes, and 8191 as the largest 13-bit value.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdtsHeaderParse,
    ::testing::Values(ParseCase{"lc_8000_mono", kFields, 7, true, true},
                      ParseCase{"mpeg2_48000_six_channels_four_blocks",
                                [] { Fields f; f.id = 1, f.samplingIndex = 3, f.channels = 6, f.blocksMinusOne = 3; return f; }(),
                                7, true, true},
                      ParseCase{"longest_frame", [] { Fields f; f.frameLength = 8191, f.profile = 3; return f; }(), 7, true, true},
                      ParseCase{"six_bytes", kFields, 6, false, false},
                      ParseCase{"layer_1", [] { Fields f; f.layer = 1; return f; }(), 7, false, false},
                      ParseCase{"syncword_cut", [] { Fields f; f.syncword = 0xFFE; return f; }(), 7, false, false},
                      ParseCase{"shorter_than_header", [] { Fields f; f.frameLength = 6; return f; }(), 7, true, false},
                      ParseCase{"header_only", [] { Fields f; f.frameLength = 7; return f; }(), 7, true, true},
                      ParseCase{"crc_cut", [] { Fields f; f.protectionAbsent = 0, f.frameLength = 8; return f; }(), 7, true, false},
                      ParseCase{"crc_whole", [] { Fields f; f.protectionAbsent = 0, f.frameLength = 9; return f; }(), 7, true, true}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(AdtsHeader, SyncwordAloneIsWhatDecodersTakeForAStream) {
    // Starts with FF F3: all twelve sync bits are set, although ParseAdtsHeader reports no sync
    // for layer 1.
    const std::array<uint8_t, 7> layer1 = Header([] { Fields f; f.layer = 1; return f; }());
    EXPECT_TRUE(core::StartsWithAdtsSyncword(layer1.data(), 2));
    EXPECT_FALSE(core::StartsWithAdtsSyncword(layer1.data(), 1));
    // Eleven set bits and then a zero, one short of the syncword.
    const std::array<uint8_t, 2> notSync = {0xFF, 0xE0};
    EXPECT_FALSE(core::StartsWithAdtsSyncword(notSync.data(), notSync.size()));
}

// Before the lock any valid frame up to the limit is one; after it only
// frames of the first one's rate, channels and object type.
TEST(AdtsStreamLock, FirstFrameFixesRateChannelsAndObjectType) {
    AdtsStreamLock lock;
    const std::array<uint8_t, 7> first = Header(kFields);
    const AdtsHeader header = lock.Frame(first.data(), first.size());
    ASSERT_TRUE(header.valid());
    // The optional third argument is the limit: 199 refuses the 200-byte frame that passed just
    // before.
    EXPECT_FALSE(lock.Frame(first.data(), first.size(), kFields.frameLength - 1).valid());
    lock.Lock(header);
    struct Later {
        Fields fields;
        bool accepted;
    };
    // The first entry changes only what may vary between frames. The next three each change one
    // locked property, and the last keeps them all but is shorter than its own header.
    const Later later[] = {
        {[] { Fields f; f.frameLength = 300, f.id = 1, f.blocksMinusOne = 1; return f; }(), true},
        {[] { Fields f; f.samplingIndex = 8; return f; }(), false},
        {[] { Fields f; f.channels = 2; return f; }(), false},
        {[] { Fields f; f.profile = 0; return f; }(), false},
        {[] { Fields f; f.frameLength = 5; return f; }(), false},
    };
    // One lock sees all entries in turn, so a refused frame must not loosen or replace what the
    // first one fixed.
    for (const Later& l : later) {
        const std::array<uint8_t, 7> bytes = Header(l.fields);
        EXPECT_EQ(lock.Frame(bytes.data(), bytes.size()).valid(), l.accepted)
            << l.fields.samplingIndex << "/" << l.fields.channels << "/" << l.fields.profile;
    }
    lock.Release();
    // The frame with sampling index 8, refused under the lock, passes once it is released. The
    // index relies on the order of the table.
    const std::array<uint8_t, 7> other = Header(later[1].fields);
    EXPECT_TRUE(lock.Frame(other.data(), other.size()).valid());
}

}  // namespace
}  // namespace zv::test
