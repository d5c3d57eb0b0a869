// GSM 06.10 full-rate speech decoder (RPE-LTP) for the WAV #49 packing.
#pragma once

#include <cstdint>
#include <type_traits>

namespace zv::core {

// One block of the WAV #49 layout holds two GSM 06.10 full-rate frames of
// 260 bits, packed least significant bit first:
//   bytes 0..31 and the low nibble of byte 32    first frame (160 samples)
//   high nibble of byte 32 and bytes 33..64      second frame (160 samples)
// The decoder's whole state is the plain arrays below: a copy is a
// checkpoint from which decoding continues exactly as the original does.
class CGsmDecoder {
public:
    static constexpr uint32_t kBlockBytes = 65;
    static constexpr uint32_t kFrameSamples = 160;
    static constexpr uint32_t kBlockSamples = 2 * kFrameSamples;

    CGsmDecoder() { Reset(); }

    // Starts a new signal: filter memories cleared, the long-term lag at 40.
    void Reset();

    // Decodes one block of kBlockBytes into kBlockSamples samples.
    void DecodeBlock(const uint8_t* block, int16_t* samples);

private:
    // The parameters of one frame as transmitted (GSM 06.10 table 1.1).
    struct Frame {
        int16_t LARc[8];     // coded log-area ratios
        int16_t Nc[4];       // long-term lag of each sub-frame
        int16_t bc[4];       // coded long-term gain
        int16_t Mc[4];       // RPE grid position
        int16_t xmaxc[4];    // coded block amplitude
        int16_t xMc[4][13];  // coded RPE pulses
    };

    static Frame Unpack(const uint8_t* block, uint32_t firstBit);
    void DecodeFrame(const Frame& frame, int16_t* samples);
    // RPE decoding and long-term synthesis of sub-frame j into wt.
    void SynthesizeExcitation(const Frame& frame, int j, int16_t* wt);
    // Short-term synthesis of wt over the four ranges of interpolated
    // coefficients; the previous frame's log-area ratios are the other end.
    void SynthesizeShortTerm(const int16_t* LARpp, const int16_t* wt, int16_t* sr);

    int16_t dp_[160];    // reconstructed long-term residual: 120 past samples, then the current sub-frame
    int16_t LARpp_[8];   // decoded log-area ratios of the previous frame
    int16_t v_[9];       // short-term synthesis filter memory
    int16_t nrp_;        // last valid long-term lag
    int16_t msr_;        // de-emphasis filter memory
};

static_assert(std::is_trivially_copyable_v<CGsmDecoder> && sizeof(CGsmDecoder) == 358,
              "a checkpoint is a plain copy of the decoder's arrays");

}  // namespace zv::core
