#include "platform/acm/mp3_decoder_driver.h"

#include <algorithm>
#include <cstring>

#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

// Header bytes 1 and 2 of a layer III frame without CRC: version bits
// (11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5), layer bits 01, protection bit set;
// bit rate index 1 (the lowest) above the sampling frequency index.
constexpr uint8_t kSyncAndLayerIII = 0xE3;
constexpr int kVersions[] = {3, 2, 0};
constexpr int kRateIndices = 3;
constexpr uint8_t kLowestBitrateIndex = 1;
constexpr uint8_t kSingleChannelMode = 0xC0;
// Frames in a row that fail to decode before the finder searches afresh.
constexpr int kFailedFramesToResynchronise = 4;

}  // namespace

bool Mp3DecoderDriver::LowestBitrateHeader(uint32_t rate, uint16_t channels, MpaFrameHeader* header) {
    for (const int version : kVersions) {
        for (int rateIndex = 0; rateIndex < kRateIndices; ++rateIndex) {
            const uint8_t bytes[kMpaHeaderBytes] = {
                0xFF, static_cast<uint8_t>(kSyncAndLayerIII | (version << 3)),
                static_cast<uint8_t>((kLowestBitrateIndex << 4) | (rateIndex << 2)),
                channels == 1 ? kSingleChannelMode : uint8_t{0}};
            if (ParseMpaFrameHeader(bytes, header) && header->sampleRate == rate) return true;
        }
    }
    return false;
}

std::unique_ptr<AcmDriver> Mp3DecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (src.wFormatTag != core::kTagMpegLayer3 || (src.nChannels != 1 && src.nChannels != 2)) return nullptr;
    MpaFrameHeader lowest;
    if (!LowestBitrateHeader(src.nSamplesPerSec, src.nChannels, &lowest) || !Pcm16Matching(dst, src)) return nullptr;
    // Memory exhaustion (the library's decoder included) is the service's to report.
    return std::make_unique<Mp3DecoderDriver>(lowest);
}

Mp3DecoderDriver::Mp3DecoderDriver(const MpaFrameHeader& lowest)
    : channels_(static_cast<uint16_t>(lowest.Channels())),
      frameSamples_(lowest.samplesPerFrame),
      shortestFrame_(lowest.frameLength),
      lowest_(lowest),
      finder_(NewFinder()) {}

std::unique_ptr<CMpaFrameFinder> Mp3DecoderDriver::NewFinder() const {
    auto finder = std::make_unique<CMpaFrameFinder>();
    finder->AcceptOnly(lowest_);
    return finder;
}

bool Mp3DecoderDriver::DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const {
    const uint64_t held = static_cast<uint64_t>(fed_ - framesEnd_);
    const uint64_t frames = (held + srcBytes) / shortestFrame_ + 1;
    const uint64_t bytes = queue_.Queued() + frames * frameSamples_ * channels_ * 2;
    if (bytes > UINT32_MAX) return false;
    *dstBytes = static_cast<uint32_t>(bytes);
    return true;
}

bool Mp3DecoderDriver::SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const {
    const uint64_t frames = dstBytes / (uint64_t{frameSamples_} * channels_ * 2);
    const uint64_t bytes = frames * shortestFrame_;
    if (bytes > UINT32_MAX) return false;
    *srcBytes = static_cast<uint32_t>(bytes);
    return true;
}

void Mp3DecoderDriver::Reset() {
    // A fresh finder: a new signal may be another stream, so nothing it
    // locked on stays.
    finder_ = NewFinder();
    fed_ = framesEnd_ = 0;
    failedFrames_ = 0;
    prerollFrames_ = 0;
    decoder_.Reset();
    queue_.Clear();
}

bool Mp3DecoderDriver::Restore(const AcmDriverState* state) {
    std::unique_ptr<CMpaFrameFinder> locked = finder_->Synchronised() ? std::move(finder_) : nullptr;
    Reset();
    if (locked) {
        finder_ = std::move(locked);
        finder_->ResetAtFrame(0);
    }
    return state == nullptr;
}

bool Mp3DecoderDriver::Convert(AcmBuffers& io, bool, bool end) {
    queue_.Drain(io);
    DecodeFrames(io);
    while (!queue_.Pending() && io.SrcLeft() > 0) {
        Feed(io);
        DecodeFrames(io);
    }
    if (end && io.SrcLeft() == 0 && !queue_.Pending()) {
        finder_->EndInput();
        DecodeFrames(io);
    }
    return true;
}

void Mp3DecoderDriver::Feed(AcmBuffers& io) {
    if (finder_->GaveUp()) {
        // No stream in the last window: search the bytes after it.
        finder_->Reset(fed_);
        framesEnd_ = fed_;
        failedFrames_ = 0;
    }
    const size_t taken = finder_->Feed(io.src + io.srcUsed, io.SrcLeft());
    io.srcUsed += static_cast<uint32_t>(taken);
    fed_ += static_cast<int64_t>(taken);
}

// Decodes the frames that the finder completes, while the output fits.
void Mp3DecoderDriver::DecodeFrames(AcmBuffers& io) {
    MpaFrame frame;
    while (!queue_.Pending() && finder_->NextFrame(&frame)) {
        framesEnd_ = frame.position + frame.length;
        size_t count = 0;
        const auto result = decoder_.Decode(frame, samples_.data(), samples_.size(), &count);
        if (result == CMpg123FrameDecoder::Result::kFailed && ++failedFrames_ >= kFailedFramesToResynchronise) {
            // Headers that chain but carry no audio: a look-alike stream.
            finder_->Resynchronise();
            failedFrames_ = 0;
        }
        const bool unseen = prerollFrames_ > 0;
        if (unseen) --prerollFrames_;
        if (result != CMpg123FrameDecoder::Result::kAudio) continue;
        failedFrames_ = 0;
        if (!unseen) Emit(io, count);
    }
}

void Mp3DecoderDriver::Emit(AcmBuffers& io, size_t samples) {
    const uint32_t bytes = static_cast<uint32_t>(samples * 2);
    const uint32_t direct = std::min(bytes, io.DstRoom());
    if (direct > 0) std::memcpy(io.dst + io.dstUsed, samples_.data(), direct);
    io.dstUsed += direct;
    if (direct < bytes) {
        std::memcpy(queue_.Extend(bytes - direct), reinterpret_cast<const uint8_t*>(samples_.data()) + direct,
                    bytes - direct);
    }
}

}  // namespace zv::platform
