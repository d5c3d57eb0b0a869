// MS ADPCM: the block coder, the codec object and interop with FFmpeg and SoX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/ms_adpcm_block_coder.h"
#include "test_support.h"
#include "wav_fixture.h"

namespace {

using zv::core::MsAdpcmBlockCoder;
using zv::test::PcmFormat;
using zv::test::ReadFixture;
using zv::test::Samples16;
using zv::test::StreamHeader;

// Tests the MS ADPCM block coder on its own, then the codec object around it, and finally the
// codec against WAV fixtures. The block coder tests work on one block at a time and compare it
// with hand-worked bytes or with a slow reference encoder kept here. The codec tests open a PCM
// and ADPCM format pair and pass stream headers to Encode or Decode, which report a status and the
// bytes used on both sides. Both coders keep the step size from one block to the next, so an
// expected byte depends on the blocks encoded before it with the same object. The interop tests at
// the end use the same small helpers that build a format, own a codec and run a whole buffer.
WAVEFORMATEX MsAdpcmFormat(uint32_t rate, uint16_t channels, uint16_t blockAlign) {
    WAVEFORMATEX f{};
    f.wFormatTag = 2;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = 4;
    return f;
}

// The codec from the factory, released at the end of the test.
class Codec {
public:
    Codec() : codec_(OrnAudioCreate(AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION)) {}
    ~Codec() { OrnAudioRelease(codec_, AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION); }
    // A copy would hold the same pointer, and its destructor would release the codec a second
    // time.
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    IOrnAudio* operator->() const { return codec_; }
    IOrnAudio* get() const { return codec_; }

private:
    IOrnAudio* codec_;
};

// Decodes all of data in one call and expects every byte to be used, so data has to consist of
// whole blocks.
std::vector<int16_t> DecodeAll(IOrnAudio* codec, const std::vector<uint8_t>& data) {
    // Each code byte gives at most four bytes of PCM, and the extra 64 bytes cover the spare room
    // Decode asks for. A single 256-byte block gives 1088 bytes here, where Decode needs 1056.
    std::vector<uint8_t> out(data.size() * 4 + 64);
    ACMSTREAMHEADER h = StreamHeader(data.data(), static_cast<uint32_t>(data.size()), out.data(),
                                     static_cast<uint32_t>(out.size()));
    EXPECT_EQ(codec->Decode(&h), 0);
    EXPECT_EQ(h.cbSrcLengthUsed, data.size());
    return Samples16(out.data(), h.cbDstLengthUsed);
}

// Encodes in one call and cuts the result to the length the codec reports. A trailing part of a
// block is left out without a failure, since the source length used is not checked. The PCM size
// is room enough for the formats used here: with a block align of 256 in mono, 1000 bytes of PCM
// become 256.
std::vector<uint8_t> EncodeAll(IOrnAudio* codec, const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> out(pcm.size());
    ACMSTREAMHEADER h = StreamHeader(pcm.data(), static_cast<uint32_t>(pcm.size()), out.data(),
                                     static_cast<uint32_t>(out.size()));
    EXPECT_EQ(codec->Encode(&h), 0);
    out.resize(h.cbDstLengthUsed);
    return out;
}

// ---------------------------------------------------------------------------
// Block coder

TEST(MsAdpcmBlockCoder, SamplesPerBlock) {
    struct Case {
        int32_t blockAlign, channels, samples;
    };
    // Counts are per channel. A block spends 7 bytes per channel on its header, which itself holds
    // two samples, and each further byte holds two codes. So 256 bytes in mono give (256 - 7) * 2
    // + 2 = 500, and 15 bytes in stereo give one data byte, one code per channel, and 1 + 2 = 3.
    const Case cases[] = {{256, 1, 500}, {512, 2, 500}, {1024, 1, 2036}, {1024, 2, 1012}, {8, 1, 4}, {15, 2, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(MsAdpcmBlockCoder::SamplesPerBlock(c.blockAlign, c.channels), c.samples) << c.blockAlign;
    }
}

TEST(MsAdpcmBlockCoder, KnownBlocks) {
    struct Case {
        const char* name;
        std::vector<int16_t> pcmStart;  // the rest of the 500 samples repeats the last value
        std::vector<uint8_t> blockStart;
        std::vector<int16_t> decodedStart;
    };
    // The header is predictor 0, step size 16, then the two samples, all little-endian. In "step"
    // the first error is 1000, far above 7 * 16, so the code is 7 and the output 112. The step
    // size grows from 16 to 38 and then 91, which gives 112 + 7 * 38 = 378 and 378 + 7 * 91 =
    // 1015. The remaining error of -15 is under half the next step size, 218, so the fourth code
    // is 0 and the bytes are 0x77, 0x70.
    const Case cases[] = {
        {"silence", {0}, std::vector<uint8_t>{0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}, {0, 0, 0, 0}},
        {"step", {0, 0, 1000}, {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x70}, {0, 0, 112, 378, 1015, 1015}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm(500, c.pcmStart.back());
        std::copy(c.pcmStart.begin(), c.pcmStart.end(), pcm.begin());
        // The filler differs from every expected byte, so a byte the encoder failed to write shows
        // up in the comparison.
        std::vector<uint8_t> block(256, 0xEE);
        MsAdpcmBlockCoder encoder;
        encoder.EncodeBlock(pcm.data(), 1, 256, block.data());
        EXPECT_TRUE(std::equal(c.blockStart.begin(), c.blockStart.end(), block.begin())) << c.name;

        // One element more than the block's 500 samples, to catch a write past the end.
        std::vector<int16_t> decoded(501, 0x5A5A);
        MsAdpcmBlockCoder decoder;
        EXPECT_EQ(decoder.DecodeBlock(block.data(), 1, 256, decoded.data()), 500) << c.name;
        EXPECT_TRUE(std::equal(c.decodedStart.begin(), c.decodedStart.end(), decoded.begin())) << c.name;
        EXPECT_EQ(decoded[500], 0x5A5A) << c.name << ": wrote past the block's samples";
    }
    // Silence: the whole block after the header is zero and decodes to silence.
    std::vector<int16_t> silence(500, 0);
    std::vector<uint8_t> block(256, 0xEE);
    MsAdpcmBlockCoder coder;
    coder.EncodeBlock(silence.data(), 1, 256, block.data());
    EXPECT_TRUE(std::all_of(block.begin() + 7, block.end(), [](uint8_t b) { return b == 0; }));
    std::vector<int16_t> decoded(500, 1);
    coder.DecodeBlock(block.data(), 1, 256, decoded.data());
    EXPECT_EQ(decoded, silence);
}

TEST(MsAdpcmBlockCoder, PredictorIndexAboveSixIsSix) {
    // A block with a rising history and mixed codes, decoded with several predictor bytes.
    std::vector<uint8_t> block(64);
    // The codes have to vary: with a flat signal, different predictors could give the same samples
    // and the comparison would prove nothing.
    for (size_t i = 7; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37);
    const uint8_t header[] = {0, 0x40, 0x00, 0xE8, 0x03, 0xF4, 0x01};  // delta 64, sample1 1000, sample2 500
    std::copy(std::begin(header), std::end(header), block.begin());
    // Uses a new coder on each call, so the results differ through the predictor byte alone and
    // not through state left by the call before.
    auto decode = [&](uint8_t predictor) {
        block[0] = predictor;
        std::vector<int16_t> out(MsAdpcmBlockCoder::SamplesPerBlock(64, 1));
        MsAdpcmBlockCoder coder;
        coder.DecodeBlock(block.data(), 1, 64, out.data());
        return out;
    };
    const std::vector<int16_t> six = decode(6);
    EXPECT_EQ(decode(9), six);
    EXPECT_EQ(decode(255), six);
    // Shows that this block can tell predictors apart, without which the two equalities above
    // would mean little.
    EXPECT_NE(decode(5), six);
    MsAdpcmBlockCoder coder;
    block[0] = 9;
    std::vector<int16_t> out(MsAdpcmBlockCoder::SamplesPerBlock(64, 1));
    coder.DecodeBlock(block.data(), 1, 64, out.data());
    // The last pair of the standard coefficient table, 392 and -232, divided by 4. The coder
    // therefore works with coefficients scaled to 64 where the format scales them to 256.
    EXPECT_EQ(coder.state(0).coef1, 98);
    EXPECT_EQ(coder.state(0).coef2, -58);
}

TEST(MsAdpcmBlockCoder, RefusesBadShapes) {
    const std::vector<uint8_t> block(32, 0);
    std::vector<int16_t> out(64, 0x1234);
    MsAdpcmBlockCoder coder;
    struct Case {
        int32_t channels, blockAlign;
    };
    // The first two are one byte short of the header, 7 bytes in mono and 14 in stereo. Three
    // channels would need 21 header bytes and has 32, so that case is refused for its channel
    // count alone.
    for (const Case& c : {Case{1, 6}, Case{2, 13}, Case{0, 16}, Case{3, 32}, Case{1, 0}}) {
        EXPECT_EQ(coder.DecodeBlock(block.data(), c.channels, c.blockAlign, out.data()), -1) << c.channels;
    }
    // A refusal must come before the first sample is written.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0x1234; }));
    // A header alone is a block of two samples per channel.
    EXPECT_EQ(coder.DecodeBlock(block.data(), 2, 14, out.data()), 4);
}

// The encoder written out as the format defines it (division and multiply),
// to hold the fast encoder against.
class ReferenceEncoder {
public:
    // Writes the header from the first two samples of each channel, then codes the rest. The
    // samples are reloaded from the PCM for every block, but delta_ is kept, so the blocks of a
    // stream have to be encoded in order by one object.
    void EncodeBlock(const int16_t* pcm, int32_t channels, int32_t blockAlign, uint8_t* block) {
        for (int32_t c = 0; c < channels; ++c) {
            block[c] = 0;
            // The step size starts at 0, so the first block gets the format's minimum of 16. It
            // also keeps the division in Code from dividing by zero.
            delta_[c] = std::max(delta_[c], 16);
            block[channels + 2 * c] = static_cast<uint8_t>(delta_[c]);
            block[channels + 2 * c + 1] = static_cast<uint8_t>(delta_[c] >> 8);
            // The older sample goes to sample2_ and the newer one to sample1_, the one that
            // prediction starts from. The block stores them the other way round, sample1 first.
            sample2_[c] = pcm[c];
            sample1_[c] = pcm[channels + c];
            block[3 * channels + 2 * c] = static_cast<uint8_t>(sample1_[c]);
            block[3 * channels + 2 * c + 1] = static_cast<uint8_t>(sample1_[c] >> 8);
            block[5 * channels + 2 * c] = static_cast<uint8_t>(sample2_[c]);
            block[5 * channels + 2 * c + 1] = static_cast<uint8_t>(sample2_[c] >> 8);
        }
        const int16_t* x = pcm + 2 * channels;
        for (int32_t i = 7 * channels; i < blockAlign; ++i) {
            // The high half is computed in a statement of its own because both calls advance x
            // and, in mono, change the same channel's state. In one expression their order would
            // not be fixed.
            const int32_t high = Code(0, *x++);
            // For stereo, channels - 1 is the right channel. For mono it is channel 0 again, so
            // the low half holds the next sample in time.
            block[i] = static_cast<uint8_t>((high << 4) | Code(channels - 1, *x++));
        }
    }

private:
    // Codes sample x for channel c and moves the state on exactly as a decoder would, from the
    // rebuilt sample and not from x. Otherwise encoder and decoder would drift apart.
    int32_t Code(int32_t c, int32_t x) {
        static const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                                768, 614, 512, 409, 307, 230, 230, 230};
        // This is predictor 0, with coefficients 64 and 0 over 64, so the prediction is simply the
        // previous rebuilt sample.
        int32_t p = (sample1_[c] * 64 + sample2_[c] * 0) / 64;
        const int32_t e = x - p;
        // Half a step with the sign of the error makes the truncating division round to nearest.
        // With a step size of 16, an error of 8 gives code 1 and an error of 7 gives code 0.
        const int32_t bias = e >= 0 ? delta_[c] / 2 : -delta_[c] / 2;
        const int32_t q = std::clamp((e + bias) / delta_[c], -8, 7);
        const int32_t n = q & 15;
        // Codes 8 to 15 stand for -8 to -1, so the four bits are turned back into a signed value
        // before scaling.
        p += (n < 8 ? n : n - 16) * delta_[c];
        sample2_[c] = sample1_[c];
        sample1_[c] = std::clamp(p, -32768, 32767);
        // The table is in 256ths: code 7 takes a step size of 16 to 614 * 16 >> 8 = 38. Code 0
        // would shrink 16 to 14, and the lower limit holds it at 16.
        delta_[c] = std::max((kAdaptation[n] * delta_[c]) >> 8, 16);
        return n;
    }

    int32_t sample1_[2] = {0, 0};
    int32_t sample2_[2] = {0, 0};
    int32_t delta_[2] = {0, 0};
};

TEST(MsAdpcmBlockCoder, EncoderMatchesReferenceOnNoise) {
    // The noise differs on every run, so the trace prints the seed, which is needed to repeat a
    // failure.
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int32_t channels = 1; channels <= 2; ++channels) {
        for (int32_t amplitude : {32767, 8000, 600, 40}) {
            // The range is that of a signed value: amplitude 32767 gives -32768 to 32767, all of
            // int16_t.
            std::uniform_int_distribution<int32_t> noise(-amplitude - 1, amplitude);
            // Stereo gives 259 - 14 = 245 data bytes. Mono gives 131 - 7 = 124.
            const int32_t blockAlign = 128 * channels + 3;  // odd data byte counts too
            const int32_t samples = MsAdpcmBlockCoder::SamplesPerBlock(blockAlign, channels) * channels;
            // Both encoders live through all 40 blocks, so the step size each carries from block
            // to block is compared as well.
            MsAdpcmBlockCoder fast;
            ReferenceEncoder reference;
            for (int32_t b = 0; b < 40; ++b) {
                std::vector<int16_t> pcm(samples);
                // Alternate white noise with full-scale square waves to drive every code.
                for (int32_t i = 0; i < samples; ++i) {
                    // Every fourth block is the square wave. It holds each level for four samples
                    // per channel, beginning with the negative one.
                    pcm[i] = static_cast<int16_t>(b % 4 == 3 ? ((i / (4 * channels)) % 2 ? amplitude : -amplitude - 1)
                                                             : noise(random));
                }
                std::vector<uint8_t> expected(blockAlign), actual(blockAlign);
                reference.EncodeBlock(pcm.data(), channels, blockAlign, expected.data());
                fast.EncodeBlock(pcm.data(), channels, blockAlign, actual.data());
                ASSERT_EQ(actual, expected) << channels << " channels, amplitude " << amplitude << ", block " << b;
            }
        }
    }
}

TEST(MsAdpcmBlockCoder, HostileBlocksStayBounded) {
    // Step size at the 16-bit maximum with codes (7, -8) that multiply it by
    // 2.4 or 3 on every sample, for every predictor byte: no overflow (the sanitizer build
    // checks), the step size stays within its bound, samples saturate.
    for (int32_t channels = 1; channels <= 2; ++channels) {
        for (uint8_t code : {0x77, 0x88, 0x78, 0x87}) {
            // The last value, 7, lies beyond the seven predictors and so also covers the index
            // limit.
            for (uint8_t predictor = 0; predictor < 8; ++predictor) {
                const int32_t blockAlign = 1024 * channels;
                std::vector<uint8_t> block(blockAlign, code);
                for (int32_t c = 0; c < channels; ++c) {
                    block[c] = predictor;
                    // Little-endian 0x7FFF, the largest positive 16-bit step size. The low bytes
                    // of the two samples keep the code value, which is why they are only near the
                    // extremes.
                    block[channels + 2 * c] = 0xFF;
                    block[channels + 2 * c + 1] = 0x7F;
                    block[3 * channels + 2 * c + 1] = 0x80;  // sample1 near -32768
                    block[5 * channels + 2 * c + 1] = 0x7F;  // sample2 near +32767
                }
                MsAdpcmBlockCoder coder;
                std::vector<int16_t> out(MsAdpcmBlockCoder::SamplesPerBlock(blockAlign, channels) * channels);
                ASSERT_EQ(coder.DecodeBlock(block.data(), channels, blockAlign, out.data()),
                          static_cast<int32_t>(out.size()));
                for (int32_t c = 0; c < channels; ++c) {
                    EXPECT_LE(coder.state(c).delta, MsAdpcmBlockCoder::kMaxDecoderDelta);
                    // The lower bound proves that the step size really climbed to its limit, so
                    // the check above it is not met by a value that stayed small.
                    EXPECT_GT(coder.state(c).delta, MsAdpcmBlockCoder::kMaxDecoderDelta / 2);
                }
                const int16_t last = out.back();
                EXPECT_TRUE(last == INT16_MAX || last == INT16_MIN) << int(code) << " " << int(predictor);

                // The encoder continues from that state with a header step size of 0x7FFF.
                std::vector<int16_t> pcm(out.size(), 1000);
                coder.EncodeBlock(pcm.data(), channels, blockAlign, block.data());
                for (int32_t c = 0; c < channels; ++c) {
                    // The step size left by the decoder is larger than the header field can hold,
                    // so EncodeBlock has to limit it to 0x7FFF before writing it.
                    EXPECT_EQ(block[channels + 2 * c], 0xFF);
                    EXPECT_EQ(block[channels + 2 * c + 1], 0x7F);
                }
                ASSERT_EQ(coder.DecodeBlock(block.data(), channels, blockAlign, out.data()),
                          static_cast<int32_t>(out.size()));
                // Even with that huge step size a constant input has no error from its header
                // samples onwards, so each code is 0 and 1000 comes back exactly.
                EXPECT_EQ(out.back(), 1000);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Codec object

TEST(MsAdpcmCodec, BlockAlignFromRecord) {
    struct Case {
        uint32_t rate;
        uint16_t channels, recordBlockAlign;
        uint32_t blockAlign;
    };
    // A block align of 0 in the record makes the codec choose one from the rate and channels. The
    // choice does not simply grow with the rate: 16000 Hz mono gets 1024 but 22050 Hz mono gets
    // 512. A block align that is not 0 is kept, down to 8 bytes in mono and 15 in stereo, one byte
    // more than the header.
    const Case cases[] = {
        {8000, 1, 0, 256},   {11025, 1, 0, 256}, {8000, 2, 0, 512},    {22050, 1, 0, 512}, {22050, 2, 0, 1024},
        {16000, 1, 0, 1024}, {44100, 2, 0, 2048}, {8000, 1, 300, 300}, {8000, 1, 8, 8},    {8000, 2, 15, 15},
    };
    for (const Case& c : cases) {
        Codec codec;
        WAVEFORMATEX pcm = PcmFormat(c.rate, c.channels, 16);
        WAVEFORMATEX adpcm = MsAdpcmFormat(c.rate, c.channels, c.recordBlockAlign);
        ASSERT_EQ(codec->Open(&pcm, &adpcm), 1) << c.rate;
        const uint32_t pcmBytes =
            static_cast<uint32_t>(MsAdpcmBlockCoder::SamplesPerBlock(c.blockAlign, c.channels)) * c.channels * 2;
        std::vector<uint8_t> in(pcmBytes), out(c.blockAlign);
        ACMSTREAMHEADER h = StreamHeader(in.data(), pcmBytes, out.data(), c.blockAlign);
        EXPECT_EQ(codec->Encode(&h), 0) << c.rate;
        EXPECT_EQ(h.cbSrcLengthUsed, pcmBytes) << c.rate;
        EXPECT_EQ(h.cbDstLengthUsed, c.blockAlign) << c.rate;
        // One byte short of a block is not an error: the call succeeds and writes nothing.
        h.cbSrcLength = pcmBytes - 1;
        EXPECT_EQ(codec->Encode(&h), 0) << c.rate;
        EXPECT_EQ(h.cbDstLengthUsed, 0u) << c.rate;
    }
}

TEST(MsAdpcmCodec, OpenRefusals) {
    struct Case {
        const char* name;
        WAVEFORMATEX src, dst;
    };
    const WAVEFORMATEX pcm = PcmFormat(8000, 1, 16);
    // The refusals hold in both directions, so some cases have ADPCM as the source. The
    // header-only blocks are a rule of Open alone, since the block coder itself decodes a block of
    // that size.
    const Case cases[] = {
        {"pcm to pcm", pcm, pcm},
        {"adpcm to adpcm", MsAdpcmFormat(8000, 1, 256), MsAdpcmFormat(8000, 1, 256)},
        {"pcm to ima", pcm, [] { WAVEFORMATEX f = MsAdpcmFormat(8000, 1, 256); f.wFormatTag = 17; return f; }()},
        {"no channels", pcm, MsAdpcmFormat(8000, 0, 256)},
        {"three channels", MsAdpcmFormat(8000, 3, 768), pcm},
        {"header-only mono block", pcm, MsAdpcmFormat(8000, 1, 7)},
        {"header-only stereo block", MsAdpcmFormat(8000, 2, 14), pcm},
    };
    for (const Case& c : cases) {
        Codec codec;
        WAVEFORMATEX src = c.src, dst = c.dst;
        EXPECT_EQ(codec->Open(&src, &dst), 0) << c.name;
        // Still unopened: the coder refuses to run.
        std::vector<uint8_t> in(2000), out(2000);
        ACMSTREAMHEADER h = StreamHeader(in.data(), 2000, out.data(), 2000);
        // Values other than zero show that a refused call clears both counts instead of leaving
        // the caller's old numbers.
        h.cbSrcLengthUsed = h.cbDstLengthUsed = 77;
        EXPECT_EQ(codec->Encode(&h), 1) << c.name;
        EXPECT_EQ(h.cbSrcLengthUsed + h.cbDstLengthUsed, 0u) << c.name;
        h.cbSrcLengthUsed = h.cbDstLengthUsed = 77;
        EXPECT_EQ(codec->Decode(&h), 1) << c.name;
        EXPECT_EQ(h.cbSrcLengthUsed + h.cbDstLengthUsed, 0u) << c.name;
    }
    // A refused Open keeps the configuration of the last good one.
    Codec codec;
    WAVEFORMATEX src = pcm, dst = MsAdpcmFormat(8000, 1, 256), bad = MsAdpcmFormat(8000, 3, 256);
    ASSERT_EQ(codec->Open(&src, &dst), 1);
    EXPECT_EQ(codec->Open(&src, &bad), 0);
    std::vector<uint8_t> in(1000), out(256);
    ACMSTREAMHEADER h = StreamHeader(in.data(), 1000, out.data(), 256);
    EXPECT_EQ(codec->Encode(&h), 0);
    EXPECT_EQ(h.cbDstLengthUsed, 256u);
}

TEST(MsAdpcmCodec, DestinationRoom) {
    Codec codec;
    WAVEFORMATEX adpcm = MsAdpcmFormat(8000, 1, 0), pcm = PcmFormat(8000, 1, 16);
    ASSERT_EQ(codec->Open(&adpcm, &pcm), 1);
    const std::vector<uint8_t> block(256 * 2 + 100, 0);
    struct Case {
        // Placeholder
        uint32_t srcLength, dstLength;
        int32_t status;
        uint32_t srcUsed, dstUsed;
    };
    // Decoding asks for 4 x (block align + 8) bytes of room per block.
    // A destination declared at 2^31 bytes or more is room like any other
    // (the buffer behind it holds what the one block gives).
    const Case decodeCases[] = {{256, 1055, 1, 0, 0},        {256, 1056, 0, 256, 1000},     {255, 0, 0, 0, 0},
                                {612, 2055, 1, 0, 0},        {612, 2056, 0, 512, 2000},     {256, 0x80000000u, 0, 256, 1000},
                                {256, 0xFFFFFFFFu, 0, 256, 1000}};
    for (const Case& c : decodeCases) {
        // Declared lengths near 4 GiB are not really allocated. The extra byte gives a real buffer
        // even for a declared length of 0.
        std::vector<uint8_t> out(std::min<uint32_t>(c.dstLength, 4096) + 1);
        ACMSTREAMHEADER h = StreamHeader(block.data(), c.srcLength, out.data(), c.dstLength);
        h.cbSrcLengthUsed = h.cbDstLengthUsed = 5;
        EXPECT_EQ(codec->Decode(&h), c.status) << c.srcLength << "/" << c.dstLength;
        EXPECT_EQ(h.cbSrcLengthUsed, c.srcUsed) << c.srcLength << "/" << c.dstLength;
        EXPECT_EQ(h.cbDstLengthUsed, c.dstUsed) << c.srcLength << "/" << c.dstLength;
    }
    // Encoding asks for one block align of room per block; 999 bytes are no block.
    const std::vector<uint8_t> pcmIn(2500, 0);
    // The room is checked for all whole blocks before anything is reported: 2500 bytes hold two
    // blocks, so 511 bytes of room fail with both counts at 0 although one block would fit. With
    // 512 the last 500 source bytes stay unused.
    const Case encodeCases[] = {{999, 256, 0, 0, 0},    {1000, 255, 1, 0, 0},  {1000, 256, 0, 1000, 256},
                                {2500, 511, 1, 0, 0},   {2500, 512, 0, 2000, 512}};
    for (const Case& c : encodeCases) {
        std::vector<uint8_t> out(c.dstLength + 1);
        ACMSTREAMHEADER h = StreamHeader(pcmIn.data(), c.srcLength, out.data(), c.dstLength);
        h.cbSrcLengthUsed = h.cbDstLengthUsed = 5;
        EXPECT_EQ(codec->Encode(&h), c.status) << c.srcLength << "/" << c.dstLength;
        EXPECT_EQ(h.cbSrcLengthUsed, c.srcUsed) << c.srcLength << "/" << c.dstLength;
        EXPECT_EQ(h.cbDstLengthUsed, c.dstUsed) << c.srcLength << "/" << c.dstLength;
    }
}

TEST(MsAdpcmCodec, SizeEstimates) {
    struct Case {
        bool openForEncoding, opened;
        uint32_t n, dstSize, srcSize;
    };
    // When encoding, the destination is n / 4 + 256 and the source 4 * n, so 1000 gives 506 and
    // 4000. Decoding swaps the two, and an unopened codec answers as if decoding. The arithmetic
    // is 32-bit and wraps: 4 * 0x40000001 becomes 4.
    const Case cases[] = {
        {true, true, 1000, 506, 4000},          {true, true, 256, 320, 1024},
        {false, true, 256, 1024, 320},          {false, true, 1000, 4000, 506},
        {false, false, 1000, 4000, 506},        {true, true, 0x40000001u, 0x10000100u, 4},
        {false, true, 0xFFFFFFFFu, 0xFFFFFFFCu, 0x40000000u + 255},
    };
    for (const Case& c : cases) {
        Codec codec;
        WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), adpcm = MsAdpcmFormat(8000, 1, 256);
        if (c.opened) {
            ASSERT_EQ(c.openForEncoding ? codec->Open(&pcm, &adpcm) : codec->Open(&adpcm, &pcm), 1);
        }
        uint32_t dst = 0, src = 0;
        EXPECT_EQ(codec->GetDstSize(c.n, &dst), 1);
        EXPECT_EQ(codec->GetSrcSize(c.n, &src), 1);
        EXPECT_EQ(dst, c.dstSize) << c.n;
        EXPECT_EQ(src, c.srcSize) << c.n;
    }
}

TEST(MsAdpcmCodec, StepSizesCarryAcrossCalls) {
    // One call or one block per call, in a codec opened either way: the same bytes.
    const std::vector<uint8_t> pcm = ReadFixture("ms_adpcm/speech_mono.raw");
    ASSERT_EQ(pcm.size(), 16000u);
    Codec whole, pieces;
    WAVEFORMATEX p = PcmFormat(8000, 1, 16), a = MsAdpcmFormat(8000, 1, 256);
    ASSERT_EQ(whole->Open(&p, &a), 1);
    // Opened for decoding on purpose, as Encode has to work whichever way round the formats were
    // given.
    ASSERT_EQ(pieces->Open(&a, &p), 1);
    const std::vector<uint8_t> expected = EncodeAll(whole.get(), pcm);
    std::vector<uint8_t> actual;
    // 1000 bytes are exactly one block, so each call ends on a block boundary. The step size is
    // then all that passes between calls.
    for (size_t at = 0; at < pcm.size(); at += 1000) {
        const std::vector<uint8_t> part(pcm.begin() + at, pcm.begin() + at + 1000);
        const std::vector<uint8_t> coded = EncodeAll(pieces.get(), part);
        actual.insert(actual.end(), coded.begin(), coded.end());
    }
    EXPECT_EQ(actual, expected);
}

TEST(MsAdpcmCodec, FactoryCreatesAndReleases) {
    IOrnAudio* codec = OrnAudioCreate(AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION);
    ASSERT_NE(codec, nullptr);
    // The call returns 1 for the wrong version as well as for the right one, so only using the
    // codec afterwards shows that it is still alive.
    EXPECT_EQ(OrnAudioRelease(codec, AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION + 1), 1);
    // Not released by the wrong version: still usable.
    WAVEFORMATEX pcm = PcmFormat(8000, 1, 16), adpcm = MsAdpcmFormat(8000, 1, 0);
    EXPECT_EQ(codec->Open(&pcm, &adpcm), 1);
    EXPECT_EQ(EncodeAll(codec, std::vector<uint8_t>(1000, 0)).size(), 256u);
    EXPECT_EQ(codec->Close(), 1);
    EXPECT_EQ(OrnAudioRelease(codec, AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION), 1);
    IOrnAudio* plain = OrnAudioCreate2(AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(OrnAudioRelease2(plain, AUDIO_CODEC_MS_ADPCM, ORN_AUDIO_VERSION), 1);
}

// ---------------------------------------------------------------------------
// Interop

struct DecodeCase {
    const char* wave;       // MS ADPCM WAV fixture
    const char* reference;  // FFmpeg's s16le decode of it
};

// GoogleTest finds this by name and prints the fixture in a failure message instead of the bytes
// of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.wave; }

class MsAdpcmInterop : public testing::TestWithParam<DecodeCase> {};

TEST_P(MsAdpcmInterop, DecodesAsFfmpeg) {
    zv::test::WavFixture wave = zv::test::ReadWavFixture(std::string("ms_adpcm/") + GetParam().wave);
    const std::vector<int16_t> reference = Samples16(ReadFixture(std::string("ms_adpcm/") + GetParam().reference));
    ASSERT_EQ(wave.record()->wFormatTag, 2);
    // Two empty results would compare equal, so an empty reference has to fail here.
    ASSERT_FALSE(reference.empty());
    Codec codec;
    WAVEFORMATEX adpcm = *wave.record(), pcm = PcmFormat(wave.record()->nSamplesPerSec, wave.record()->nChannels, 16);
    ASSERT_EQ(codec->Open(&adpcm, &pcm), 1);
    EXPECT_EQ(DecodeAll(codec.get(), wave.data), reference);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MsAdpcmInterop,
                         testing::Values(DecodeCase{"ffmpeg_mono.wav", "ffmpeg_mono.raw"},
                                         DecodeCase{"ffmpeg_stereo.wav", "ffmpeg_stereo.raw"},
                                         DecodeCase{"sox_mono.wav", "sox_mono.raw"},
                                         DecodeCase{"sox_stereo.wav", "sox_stereo.raw"},
                                         DecodeCase{"ours_mono.wav", "ours_mono.raw"},
                                         DecodeCase{"ours_stereo.wav", "ours_stereo.raw"},
                                         DecodeCase{"hostile_mono.wav", "hostile_mono.raw"},
                                         DecodeCase{"hostile_stereo.wav", "hostile_stereo.raw"}),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             std::string name = info.param.wave;
                             // GoogleTest allows no dot in a test name, so "sox_mono.wav" becomes
                             // "sox_mono".
                             return name.substr(0, name.find('.'));
                         });

// Makes sure the SoX decoding cases reach all seven coefficient pairs.
TEST(MsAdpcmInterop, SoxFixturesUseEveryPredictor) {
    for (const char* name : {"sox_mono.wav", "sox_stereo.wav"}) {
        zv::test::WavFixture wave = zv::test::ReadWavFixture(std::string("ms_adpcm/") + name);
        const size_t blockAlign = wave.record()->nBlockAlign;
        // A block align of 0 would keep the loop below from ever advancing.
        ASSERT_GT(blockAlign, 0u) << name;
        std::vector<bool> seen(7, false);
        for (size_t at = 0; wave.data.size() - at >= blockAlign; at += blockAlign) {
            // A block starts with one predictor byte per channel. A value above 6 makes at()
            // throw, which fails the test.
            for (size_t c = 0; c < wave.record()->nChannels; ++c) seen.at(wave.data[at + c]) = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 7) << name;
    }
}

TEST(MsAdpcmInterop, EncoderReproducesCommittedAndFfmpegBlocks) {
    struct Case {
        const char* input;
        const char* wave;
        uint16_t channels;
    };
    // ours_*: written by our encoder (the blocks FFmpeg decoded into ours_*.raw);
    // ffmpeg_*: FFmpeg's own adpcm_ms encoder, which also always uses predictor 0.
    const Case cases[] = {{"speech_mono.raw", "ours_mono.wav", 1},
                          {"speech_stereo.raw", "ours_stereo.wav", 2},
                          {"speech_mono.raw", "ffmpeg_mono.wav", 1},
                          {"speech_stereo.raw", "ffmpeg_stereo.wav", 2}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> pcm = ReadFixture(std::string("ms_adpcm/") + c.input);
        zv::test::WavFixture wave = zv::test::ReadWavFixture(std::string("ms_adpcm/") + c.wave);
        ASSERT_EQ(wave.record()->nChannels, c.channels) << c.wave;
        Codec codec;
        WAVEFORMATEX p = PcmFormat(8000, c.channels, 16), a = *wave.record();
        ASSERT_EQ(codec->Open(&p, &a), 1) << c.wave;
        const std::vector<uint8_t> coded = EncodeAll(codec.get(), pcm);
        // FFmpeg pads the input to whole blocks; compare the whole blocks of the input.
        ASSERT_GE(coded.size(), wave.record()->nBlockAlign) << c.wave;
        // The comparison below reads as many bytes from the fixture as were coded, so the fixture
        // must not be shorter.
        ASSERT_LE(coded.size(), wave.data.size()) << c.wave;
        EXPECT_TRUE(std::equal(coded.begin(), coded.end(), wave.data.begin())) << c.wave;
    }
}

}  // namespace
