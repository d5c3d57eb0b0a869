// The G.72x engine: variants, packing, reference values of the G.726 coder,
// bit-exact agreement with a reference G.726 coder, and the factory exports.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/g711.h"
#include "core/g72x_state.h"
#include "test_support.h"

namespace {

using zv::core::g72x_state;

// Code widths of the ADPCM variants in bits; times 8 they give the kbit/s in the fixture names, so
// 2 is 16k and 5 is 40k. The 8-bit companding variant has its own test.
constexpr int kRates[] = {2, 3, 4, 5};

// Bytes in one packing group, by code bits.
int GroupBytes(int bits) { return bits == 3 || bits == 5 ? bits : 1; }

// Code words packed least significant bit first into a continuous bit string.
std::vector<uint8_t> PackLsbFirst(const std::vector<uint32_t>& codes, int bits) {
    // Rounds up to whole bytes: four 3-bit codes are 12 bits and take 2 bytes. The bytes start at
    // zero, so the loop just sets bits and unused top bits of the last byte stay 0.
    std::vector<uint8_t> bytes((codes.size() * bits + 7) / 8);
    for (size_t i = 0; i < codes.size(); ++i) {
        for (int b = 0; b < bits; ++b) {
            // A code may straddle bytes: at 3 bits, code 2 starts at bit 6, putting its low two
            // bits at the top of byte 0 and its high bit at the bottom of byte 1.
            const size_t bit = i * bits + b;
            if ((codes[i] >> b) & 1) bytes[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
        }
    }
    return bytes;
}

// The inverse of PackLsbFirst for `count` codes.
std::vector<uint32_t> UnpackLsbFirst(const std::vector<uint8_t>& bytes, int bits, size_t count) {
    // The codes start at zero because the bits are ORed in. The caller must pass at least count *
    // bits bits, as the loop does not check the end of the bytes.
    std::vector<uint32_t> codes(count);
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < bits; ++b) {
            const size_t bit = i * bits + b;
            codes[i] |= static_cast<uint32_t>((bytes[bit / 8] >> (bit % 8)) & 1) << b;
        }
    }
    return codes;
}

// Groups of `bits`-wide codes packed first code at the top of each group read
// big-endian.
std::vector<uint8_t> PackMsbFirstGroups(const std::vector<uint32_t>& codes, int bits) {
    // Eight codes fill a group at 3 and 5 bits, two at 4 bits and four at 2 bits.
    const size_t perGroup = static_cast<size_t>(GroupBytes(bits) * 8 / bits);
    std::vector<uint8_t> bytes;
    // Codes that do not fill a last group are dropped, so callers pass a multiple of 8 to keep
    // them all at every rate.
    for (size_t g = 0; g + perGroup <= codes.size(); g += perGroup) {
        // A 5-bit group holds 40 bits, more than a 32-bit accumulator could keep.
        uint64_t value = 0;
        for (size_t k = 0; k < perGroup; ++k) value = (value << bits) | codes[g + k];
        // The highest byte goes out first. The 4-bit codes 3 and 10 become 0x3A here, where
        // PackLsbFirst gives 0xA3.
        for (int i = GroupBytes(bits) - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// Runs one EncodeBuffer call and trims the output to the byte count it returns. The engine is not
// reset here, so successive calls on one engine continue the same stream.
std::vector<uint8_t> Encode(g72x_state& engine, const std::vector<int16_t>& samples) {
    // No variant produces more than one byte per sample, so the sample count plus a small margin
    // is enough room.
    std::vector<uint8_t> out(samples.size() + 8);
    out.resize(static_cast<size_t>(engine.EncodeBuffer(samples.data(), static_cast<int32_t>(samples.size()), out.data())));
    return out;
}

std::vector<int16_t> Decode(g72x_state& engine, const std::vector<uint8_t>& bytes) {
    // The 2-bit variant expands the most, to four samples per byte, which sets the room needed
    // before trimming to the returned sample count.
    std::vector<int16_t> out(bytes.size() * 4 + 8);
    out.resize(static_cast<size_t>(engine.DecodeBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), out.data())));
    return out;
}

// POSIX cksum: CRC-32 (polynomial 0x04C11DB7, most significant bit first)
// over the bytes and then the length, complemented.
uint32_t Cksum(const uint8_t* data, size_t size) {
    // This checksum starts from 0, unlike the common CRC-32 that starts from all ones.
    uint32_t crc = 0;
    auto feed = [&crc](uint8_t byte) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    };
    for (size_t i = 0; i < size; ++i) feed(data[i]);
    // The length goes in low byte first, with no leading zero bytes: 160000 is 0x27100 and feeds
    // 0x00, 0x71, 0x02. A length of 0 feeds nothing.
    for (size_t n = size; n != 0; n >>= 8) feed(static_cast<uint8_t>(n));
    return ~crc;
}

// Tests that slice this fixture from sample 8000 on rely on its length, which the encoding interop
// test checks to be 80000 samples.
std::vector<int16_t> Speech() { return zv::test::Samples16(zv::test::ReadFixture("g726/speech.raw")); }

TEST(G72xEngine, InitAcceptsTheFiveVariantsOnly) {
    g72x_state engine;
    // One engine takes all the values in turn, so a refused width must not keep a later valid one
    // from being accepted.
    for (int bits = -1; bits <= 9; ++bits) {
        const bool valid = bits == 2 || bits == 3 || bits == 4 || bits == 5 || bits == 8;
        EXPECT_EQ(engine.Init(bits), valid) << bits;
    }
}

TEST(G72xEngine, UnsupportedInitResetsTheCoderAndKeepsTheVariant) {
    const std::vector<int16_t> speech = Speech();
    const std::vector<int16_t> head(speech.begin() + 8000, speech.begin() + 8800);
    g72x_state reference, engine;
    reference.Init(5);
    engine.Init(5);
    Encode(engine, head);  // adapt the coder away from its reset state
    EXPECT_FALSE(engine.Init(6));
    // Equal bytes show two things at once: the refused Init cleared the adaptation left by the
    // first pass, and the engine still codes at 5 bits like the untouched reference.
    EXPECT_EQ(Encode(engine, head), Encode(reference, head));
}

TEST(G72xEngine, BuffersContinueTheStreamAndInitRestartsIt) {
    const std::vector<int16_t> speech = Speech();
    // 400 samples are whole groups at every rate, so no sample is left over between the two
    // encodings.
    const std::vector<int16_t> part(speech.begin() + 8000, speech.begin() + 8400);
    for (int bits : kRates) {
        g72x_state engine;
        engine.Init(bits);
        const std::vector<uint8_t> first = Encode(engine, part);
        const std::vector<uint8_t> second = Encode(engine, part);
        // The same samples give different bytes the second time because the adapted state carries
        // over from the first buffer.
        EXPECT_NE(first, second) << bits;
        engine.Init(bits);
        EXPECT_EQ(Encode(engine, part), first) << bits;
    }
}

TEST(G72xEngine, SplittingBuffersAtWholeGroupsChangesNothing) {
    const std::vector<int16_t> speech = Speech();
    for (int bits : kRates) {
        g72x_state whole, pieces;
        whole.Init(bits);
        pieces.Init(bits);
        const std::vector<uint8_t> all = Encode(whole, speech);
        std::vector<uint8_t> joined;
        // 296 samples per piece, a multiple of 8 and so whole groups at every rate. A piece ending
        // inside a group would lose its last samples, since encoding stops at whole groups.
        const size_t step = 8 * 37;
        for (size_t at = 0; at < speech.size(); at += step) {
            // The minimum shortens the last piece: 80000 samples leave 80 after 270 full steps,
            // which is still a multiple of 8.
            const std::vector<int16_t> piece(speech.begin() + at, speech.begin() + std::min(speech.size(), at + step));
            const std::vector<uint8_t> bytes = Encode(pieces, piece);
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(joined, all) << bits;

        // Both engines go back to the reset state so that decoding starts alike, free of what the
        // encoding passes left behind.
        whole.Init(bits);
        pieces.Init(bits);
        const std::vector<int16_t> decoded = Decode(whole, all);
        std::vector<int16_t> decodedJoined;
        // Steps of 11, 33 or 55 bytes end on group boundaries. At 3 bits, 33 bytes hold exactly 88
        // codes, whereas a cut inside a group could split a code between two buffers.
        const size_t byteStep = static_cast<size_t>(GroupBytes(bits)) * 11;
        for (size_t at = 0; at < all.size(); at += byteStep) {
            const std::vector<uint8_t> piece(all.begin() + at, all.begin() + std::min(all.size(), at + byteStep));
            const std::vector<int16_t> samples = Decode(pieces, piece);
            decodedJoined.insert(decodedJoined.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(decodedJoined, decoded) << bits;
    }
}

TEST(G72xEngine, EncodingStopsAtWholePackingGroups) {
    const std::vector<int16_t> three = {1000, -2000, 3000};
    g72x_state engine, reference;
    engine.Init(4);
    reference.Init(4);
    // The 0xEE filler makes a write past the single expected byte visible.
    std::array<uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
    // At 4 bits two samples fill a byte, so three samples yield one byte and the third is left
    // out.
    EXPECT_EQ(engine.EncodeBuffer(three.data(), 3, out.data()), 1);
    EXPECT_EQ(out[1], 0xEE);
    // The third sample never reached the coder: both continue alike.
    Encode(reference, {1000, -2000});
    const std::vector<int16_t> next = {500, 500, -700, 900};
    // Had the third sample adapted the coder, the engine would no longer match the reference,
    // which was given just the first two.
    EXPECT_EQ(Encode(engine, next), Encode(reference, next));
}

TEST(G72xEngine, DecodingTakesEveryWholeCodeOfTheBytes) {
    g72x_state engine;
    engine.Init(3);
    std::array<int16_t, 12> out{};
    out.fill(0x5A5A);
    const std::array<uint8_t, 4> bytes{0x12, 0x34, 0x56, 0x78};
    // Four bytes are 32 bits, enough for ten 3-bit codes with 2 bits left over. Decoding therefore
    // goes past the last whole 3-byte group, where encoding would stop.
    EXPECT_EQ(engine.DecodeBuffer(bytes.data(), 4, out.data()), 10);
    // The filler value shows that no eleventh sample was made from the two leftover bits.
    EXPECT_EQ(out[10], 0x5A5A);
}

TEST(G72xEngine, FourSamplesOf1000FromTheResetState) {
    struct Case {
        int bits;
        uint32_t code;
    };
    // Each expected code is the largest positive one of its width, 2^(bits - 1) - 1: the step to
    // 1000 is beyond what the freshly reset quantizer can express.
    const Case cases[] = {{2, 1}, {3, 3}, {4, 7}, {5, 15}};
    for (const Case& c : cases) {
        g72x_state engine;
        engine.Init(c.bits);
        // Eight samples make whole groups at every rate; the first four count.
        const std::vector<uint8_t> bytes = Encode(engine, std::vector<int16_t>(8, 1000));
        const std::vector<uint32_t> codes = UnpackLsbFirst(bytes, c.bits, 4);
        EXPECT_EQ(codes, std::vector<uint32_t>(4, c.code)) << c.bits;
    }
    g72x_state engine;
    engine.Init(4);
    // Two codes of 7 share each byte, hence 0x77 twice.
    EXPECT_EQ(Encode(engine, std::vector<int16_t>(4, 1000)), (std::vector<uint8_t>{0x77, 0x77}));
}

TEST(G72xEngine, ResetDecoderReferenceValues) {
    g72x_state engine;
    engine.Init(4);
    // These bytes are the codes that four samples of 1000 encode to. The output climbs from 88 to
    // 192 rather than jumping to 1000 because the step size has to adapt upward from reset.
    EXPECT_EQ(Decode(engine, {0x77, 0x77}), (std::vector<int16_t>{88, 104, 128, 192}));
    engine.Init(2);
    // 0x55 is the 2-bit code 1 four times over, so one byte gives four samples.
    EXPECT_EQ(Decode(engine, {0x55}), (std::vector<int16_t>{60, 64, 72, 80}));
}

TEST(G72xEngine, DecodedOverloadSaturatesAtEveryRate) {
    for (int bits : kRates) {
        for (bool positive : {true, false}) {
            // The largest magnitude code of one sign, over and over.
            const uint32_t code = positive ? (1u << (bits - 1)) - 1 : 1u << (bits - 1);
            g72x_state engine;
            engine.Init(bits);
            // 800 codes are whole groups at every rate and give the step size time to grow until
            // the output reaches the limit. At 4 bits the code is 7 for the positive run and 8 for
            // the negative one.
            const std::vector<int16_t> out = Decode(engine, PackLsbFirst(std::vector<uint32_t>(800, code), bits));
            const int16_t limit = positive ? 32767 : -32768;
            // If the limit is never reached, the index equals the output size and the assertion
            // below stops the test.
            const size_t first = std::find(out.begin(), out.end(), limit) - out.begin();
            ASSERT_LT(first, out.size()) << bits << (positive ? " +" : " -");
            // Once at the limit the output stays there instead of wrapping.
            for (size_t i = first; i < first + 20 && i < out.size(); ++i) {
                // A wrapped overflow would flip the sign, so comparing the sign is enough to
                // detect it.
                EXPECT_EQ(positive ? out[i] > 0 : out[i] < 0, true) << bits << " at " << i;
            }
        }
    }
}

TEST(G72xEngine, BufferSizeRoundsToWholeGroups) {
    g72x_state engine;
    engine.Init(3);
    int32_t count = 20;
    // With false the count is in bytes and the result in samples: 20 bytes round down to 18, six
    // groups of 3, which hold 48 codes. The rounded count is written back, so it is set anew
    // before each call.
    EXPECT_EQ(engine.GetBufferSize(&count, false), 48);
    EXPECT_EQ(count, 18);
    count = 20;
    // With true the count is in samples and the result in bytes: 20 samples round down to 16, two
    // groups of 8, which take 6 bytes.
    EXPECT_EQ(engine.GetBufferSize(&count, true), 6);
    EXPECT_EQ(count, 16);
    engine.Init(2);
    count = 7;
    // Four 2-bit codes fill a byte, so 7 samples round down to 4.
    EXPECT_EQ(engine.GetBufferSize(&count, true), 1);
    EXPECT_EQ(count, 4);
}

TEST(G72xEngine, ReorderCodesTurnsTopFirstGroupsIntoTheStreamOrder) {
    g72x_state engine;
    uint8_t nibbles = 0x3A;
    // The width is passed in, so reordering works on an engine that was never initialised.
    engine.ReorderCodes(4, &nibbles, 1);
    EXPECT_EQ(nibbles, 0xA3);

    // The fixed seed gives the same codes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int bits : kRates) {
        // 64 codes are whole groups at every rate, so PackMsbFirstGroups drops none and both
        // packings hold the same codes.
        std::vector<uint32_t> codes(64);
        for (uint32_t& c : codes) c = random() & ((1u << bits) - 1);
        std::vector<uint8_t> buffer = PackMsbFirstGroups(codes, bits);
        std::vector<uint8_t> expected = PackLsbFirst(codes, bits);
        if (GroupBytes(bits) > 1) {
            // An incomplete last group stays as it is.
            buffer.insert(buffer.end(), {0x96, 0x69});
            expected.insert(expected.end(), {0x96, 0x69});
        }
        engine.ReorderCodes(bits, buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(buffer, expected) << bits;
    }
    std::vector<uint8_t> other = {1, 2, 3, 4, 5, 6, 7, 8};
    engine.ReorderCodes(8, other.data(), 8);
    // Widths 8 and 6 have no reordering, so the buffer must come back unchanged from both calls.
    engine.ReorderCodes(6, other.data(), 8);
    EXPECT_EQ(other, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(G72xEngine, EightBitPcmConversions) {
    g72x_state engine;
    const std::array<uint8_t, 3> bytes{0, 128, 255};
    std::array<int16_t, 3> wide{};
    engine.Pcm8To16(bytes.data(), wide.data(), 3);
    // Unsigned bytes are centred on 128 and scaled by 256: 255 becomes 127 * 256 = 32512, so full
    // scale is not quite reached.
    EXPECT_EQ(wide, (std::array<int16_t, 3>{-32768, 0, 32512}));
    const std::array<int16_t, 4> samples{-32768, -1, 0, 32767};
    std::array<uint8_t, 4> narrow{};
    engine.Pcm16To8(samples.data(), narrow.data(), 4);
    // Narrowing rounds down, not toward zero: -1 falls to -1 + 128 = 127, while 0 gives 128.
    EXPECT_EQ(narrow, (std::array<uint8_t, 4>{0, 127, 128, 255}));
}

TEST(G72xEngine, EightBitVariantRunsTheCompanders) {
    const std::vector<int16_t> speech = Speech();
    const int32_t n = 4000;
    g72x_state engine;
    ASSERT_TRUE(engine.Init(8));
    std::vector<uint8_t> mulaw(n), alaw(n);
    EXPECT_EQ(engine.EncodeBuffer(speech.data(), n, mulaw.data()), n);
    // The last argument selects the law, true for A-law and false for mu-law. EncodeBuffer has no
    // such choice and gives mu-law, as the loop below confirms.
    EXPECT_EQ(engine.EncodeLawBuffer(speech.data(), n, alaw.data(), true), n);
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_EQ(mulaw[i], zv::core::LinearToMuLaw(speech[i]));
        ASSERT_EQ(alaw[i], zv::core::LinearToALaw(speech[i]));
    }
    std::vector<int16_t> viaLaw(n), viaBuffer(n);
    EXPECT_EQ(engine.DecodeLawBuffer(mulaw.data(), n, viaLaw.data(), false), n);
    EXPECT_EQ(engine.DecodeBuffer(mulaw.data(), n, viaBuffer.data()), n);
    EXPECT_EQ(viaLaw, viaBuffer);
}

TEST(G72xEngine, UninitialisedOrNullBuffersWriteNothing) {
    const std::array<int16_t, 8> samples{100, 200, 300, 400, 500, 600, 700, 800};
    const std::array<uint8_t, 8> codes{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, 8> bytesOut{};
    std::array<int16_t, 16> samplesOut{};
    // Both output arrays start at zero and are shared by all the calls, so one check covers every
    // write made since the start.
    auto untouched = [&] {
        for (uint8_t b : bytesOut) EXPECT_EQ(b, 0);
        for (int16_t s : samplesOut) EXPECT_EQ(s, 0);
    };
    g72x_state fresh;
    int32_t count = 16;
    EXPECT_EQ(fresh.EncodeBuffer(samples.data(), 8, bytesOut.data()), 0);
    EXPECT_EQ(fresh.DecodeBuffer(codes.data(), 8, samplesOut.data()), 0);
    EXPECT_EQ(fresh.EncodeLawBuffer(samples.data(), 8, bytesOut.data(), true), 0);
    EXPECT_EQ(fresh.DecodeLawBuffer(codes.data(), 8, samplesOut.data(), false), 0);
    EXPECT_EQ(fresh.GetBufferSize(&count, true), 0);
    // A refused size query must also leave the caller's count alone rather than round it to 0.
    EXPECT_EQ(count, 16);
    untouched();

    // The law operations need the 8-bit variant.
    g72x_state adpcm;
    adpcm.Init(4);
    EXPECT_EQ(adpcm.EncodeLawBuffer(samples.data(), 8, bytesOut.data(), false), 0);
    EXPECT_EQ(adpcm.DecodeLawBuffer(codes.data(), 8, samplesOut.data(), true), 0);
    EXPECT_EQ(adpcm.EncodeBuffer(nullptr, 8, bytesOut.data()), 0);
    EXPECT_EQ(adpcm.EncodeBuffer(samples.data(), 8, nullptr), 0);
    EXPECT_EQ(adpcm.DecodeBuffer(nullptr, 8, samplesOut.data()), 0);
    EXPECT_EQ(adpcm.DecodeBuffer(codes.data(), -5, samplesOut.data()), 0);
    EXPECT_EQ(adpcm.EncodeBuffer(samples.data(), -8, bytesOut.data()), 0);
    // These conversions are called with one null side each; the check after them shows that the
    // other side was not written.
    adpcm.Pcm8To16(nullptr, samplesOut.data(), 8);
    adpcm.Pcm16To8(samples.data(), nullptr, 8);
    adpcm.ReorderCodes(4, nullptr, 8);
    untouched();
}

// The reference is spandsp's G.726 coder (which passes the ITU-T test
// sequences), packing least significant bit first like the engine.
TEST(G72xInterop, EncodingSpeechAgreesWithTheReferenceByteForByte) {
    const std::vector<int16_t> speech = Speech();
    ASSERT_EQ(speech.size(), 80000u);
    for (int bits : kRates) {
        const std::string file = "g726/speech_" + std::to_string(bits * 8) + "k.g726";
        const std::vector<uint8_t> expected = zv::test::ReadFixture(file);
        // One sample takes `bits` bits, so 80000 samples make 20000 bytes at 2 bits and 50000 at
        // 5.
        ASSERT_EQ(expected.size(), speech.size() * bits / 8) << file;
        g72x_state engine;
        engine.Init(bits);
        const std::vector<uint8_t> bytes = Encode(engine, speech);
        ASSERT_EQ(bytes.size(), expected.size()) << file;
        size_t mismatches = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Every mismatch is counted, but just the first three are reported, since one early
            // difference can upset the adaptive coder for the rest of the stream.
            if (bytes[i] != expected[i] && ++mismatches <= 3) ADD_FAILURE() << file << " byte " << i;
        }
        EXPECT_EQ(mismatches, 0u) << file;
    }
}

// The decoded speech (160 KB per rate) is committed as its POSIX cksum line.
TEST(G72xInterop, DecodingSpeechCodesAgreesWithTheReference) {
    const std::vector<uint8_t> sums = zv::test::ReadFixture("g726/speech_decoded.cksum");
    const std::string text(sums.begin(), sums.end());
    for (int bits : kRates) {
        const std::string rate = std::to_string(bits * 8) + "k";
        g72x_state engine;
        engine.Init(bits);
        const std::vector<int16_t> decoded = Decode(engine, zv::test::ReadFixture("g726/speech_" + rate + ".g726"));
        ASSERT_EQ(decoded.size(), 80000u) << rate;
        char line[96];
        // Builds the line as cksum prints it: checksum, size in bytes, file name, for example
        // ending in "160000 speech_16k.raw". The sum covers the samples as they lie in memory, so
        // it depends on the host's byte order.
        std::snprintf(line, sizeof(line), "%u %zu speech_%s.raw\n",
                      Cksum(reinterpret_cast<const uint8_t*>(decoded.data()), decoded.size() * 2), decoded.size() * 2,
                      rate.c_str());
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// Random codes: uniform at 16, 24 and 32 kbit/s, which drives the decoder far
// beyond the 16-bit range; at 40 kbit/s magnitudes up to 11 of 15, which stays
// within it (further out the reference's intermediates leave the standard's
// ranges). In range every sample agrees; beyond it the engine saturates where
// the reference wraps SR x 4 to 16 bits, which leaves some other multiple of 4.
TEST(G72xInterop, DecodingRandomCodesAgreesWithTheReference) {
    for (int bits : kRates) {
        const std::string name = "g726/random_" + std::to_string(bits * 8) + "k";
        const std::vector<uint8_t> codes = zv::test::ReadFixture(name + ".g726");
        const std::vector<int16_t> expected = zv::test::Samples16(zv::test::ReadFixture(name + ".raw"));
        ASSERT_FALSE(codes.empty()) << name;
        g72x_state engine;
        engine.Init(bits);
        const std::vector<int16_t> decoded = Decode(engine, codes);
        ASSERT_EQ(decoded.size(), expected.size()) << name;
        size_t inRange = 0, saturated = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const int16_t ours = decoded[i], theirs = expected[i];
            if (ours == theirs) {
                ++inRange;
                continue;
            }
            // A difference is accepted when the engine sits at a limit and the reference holds a
            // multiple of 4. An SR of 8200 gives 32800, which the reference wraps to -32736 while
            // the engine holds 32767.
            const bool wrapped = (ours == 32767 || ours == -32768) && theirs % 4 == 0;
            ASSERT_TRUE(wrapped) << name << " sample " << i << ": " << ours << " vs " << theirs;
            ++saturated;
        }
        // More than half of the samples must match exactly, so the allowance for wrapped values
        // cannot carry the test.
        EXPECT_GT(inRange, decoded.size() / 2) << name;
        // The 5-bit codes were chosen to stay in range, so saturation is required just at the
        // lower rates, where it proves that the overload path ran.
        if (bits < 5) {
            EXPECT_GT(saturated, 0u) << name;
        }
    }
}

TEST(G72xExports, CreateAndReleaseCheckTheVersion) {
    EXPECT_EQ(G72X_Create(ORN_G72X_VERSION + 1), nullptr);
    // The version of another interface is refused just like a wrong number of this one.
    EXPECT_EQ(G72X_Create(ORN_AUDIO_VERSION), nullptr);
    IOrnG72X* engine = G72X_Create(ORN_G72X_VERSION);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->Init(4));
    const std::array<int16_t, 4> samples{1000, 1000, 1000, 1000};
    std::array<uint8_t, 2> out{};
    EXPECT_EQ(engine->EncodeBuffer(samples.data(), 4, out.data()), 2);
    EXPECT_EQ(out, (std::array<uint8_t, 2>{0x77, 0x77}));
    EXPECT_EQ(G72X_Release(engine, ORN_G72X_VERSION - 1), 0);  // nothing released
    // The engine must still work after the refused release. The coder has adapted since the first
    // call, so the byte count is checked and not the bytes.
    EXPECT_EQ(engine->EncodeBuffer(samples.data(), 4, out.data()), 2);
    EXPECT_EQ(G72X_Release(engine, ORN_G72X_VERSION), 1);
    // Releasing null with the right version counts as success.
    EXPECT_EQ(G72X_Release(nullptr, ORN_G72X_VERSION), 1);
}

// Engines made, used and released on eight threads at once: each stays its
// own (the ThreadSanitizer build runs this against the engine lock).
TEST(G72xExports, EightThreadsCreateAndReleaseAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // Threads count failures in an atomic, and the main thread checks the total after they end.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            const std::array<int16_t, 4> samples{1000, 1000, 1000, 1000};
            for (int round = 0; round < kRounds; ++round) {
                IOrnG72X* engine = G72X_Create(ORN_G72X_VERSION);
                std::array<uint8_t, 2> out{};
                // The null check comes first, so a failed creation is counted as a failure instead
                // of being dereferenced. A coder disturbed by another thread would not give the
                // reset-state bytes 0x77, 0x77.
                const bool coded = engine != nullptr && engine->Init(4) &&
                                   engine->EncodeBuffer(samples.data(), 4, out.data()) == 2 &&
                                   out == std::array<uint8_t, 2>{0x77, 0x77};
                if (!coded || G72X_Release(engine, ORN_G72X_VERSION) != 1) ++failures;
            }
        });
    }
    // All threads must be joined before the total is read and before the vector goes away, as
    // destroying a joinable std::thread terminates the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
