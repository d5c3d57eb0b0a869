// MPEG audio layer III in WAV files (tag 85, MPEGLAYER3WAVEFORMAT) -> 16-bit
// PCM at the record's rate and channels. Frames are found in the bytes as
// the MPEG reader finds them, but only of the record's layer, rate and
// channels, and decoded one by one; frames that keep failing to decode make
// the finder search afresh; the finder's window
// and the decoder's state run on from conversion to conversion until a
// start resets them. A frame cut by the end of an input always waits in the
// finder (also for whole-block conversions: frames are not of one size).
// Decoded samples that do not fit the destination wait here, and the input
// waits behind them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/acm/acm_driver.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/mpg123_frame_decoder.h"
#include "platform/acm/output_queue.h"
#include "zidovave/zidovave.h"

namespace zv::platform {

class Mp3DecoderDriver final : public AcmDriver {
public:
    // Null unless src is layer III at an MPEG rate, mono or stereo, and dst
    // 16-bit PCM with its rate and channels.
    static std::unique_ptr<AcmDriver> Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst);

    // The header of a layer III frame at `rate` and the lowest bit rate: its
    // length is the stream's shortest frame, its samples those of every
    // frame, and the finder takes frames of its stream only. False when no
    // MPEG version has that rate.
    static bool LowestBitrateHeader(uint32_t rate, uint16_t channels, MpaFrameHeader* header);

    // lowest: a header of the stream at its lowest bit rate.
    explicit Mp3DecoderDriver(const MpaFrameHeader& lowest);

    // By the frame layout: the PCM waiting here and the most frames that
    // srcBytes and the bytes the finder holds can complete (frames of the
    // stream's shortest length, and one more), each of 1152 (MPEG-1) or 576
    // samples.
    bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const override;
    // Source bytes of whole shortest frames that decode into dstBytes.
    bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const override;
    void Reset() override;
    bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) override;
    // A restart for a seek: the input starts at a frame of the stream, which
    // a finder that has locked on it takes without confirmation.
    bool Restore(const AcmDriverState* state) override;
    void Preroll(uint32_t frames) override { prerollFrames_ = frames; }

private:
    void Feed(AcmBuffers& io);
    void DecodeFrames(AcmBuffers& io);
    std::unique_ptr<CMpaFrameFinder> NewFinder() const;
    void Emit(AcmBuffers& io, size_t samples);

    const uint16_t channels_;
    const uint32_t frameSamples_;    // per channel
    const uint32_t shortestFrame_;   // bytes of a frame at the lowest bit rate
    const MpaFrameHeader lowest_;
    std::unique_ptr<CMpaFrameFinder> finder_;
    int failedFrames_ = 0;  // in a row
    uint32_t prerollFrames_ = 0;  // frames still to decode without their samples
    int64_t fed_ = 0;        // bytes fed to the finder since the start
    int64_t framesEnd_ = 0;  // input position after the last frame it handed out
    CMpg123FrameDecoder decoder_;
    std::array<int16_t, 2 * 1152> samples_{};  // one decoded frame
    OutputQueue queue_;  // PCM that did not fit the destination
};

}  // namespace zv::platform
