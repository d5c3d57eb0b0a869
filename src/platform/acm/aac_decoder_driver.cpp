#include "platform/acm/aac_decoder_driver.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/adts_header.h"
#include "platform/acm/acm_formats.h"

namespace zv::platform {

namespace {

using core::kAdtsHeaderBytes;
constexpr uint32_t kFrameSamples = 1024;       // per channel
constexpr uint8_t kObjectTypeLc = 2;

}  // namespace

std::unique_ptr<AcmDriver> AacDecoderDriver::Create(const WAVEFORMATEX& src, const WAVEFORMATEX& dst) {
    if (src.wFormatTag != core::kTagAac || !Pcm16Matching(dst, src)) return nullptr;
    auto driver = std::make_unique<AacDecoderDriver>(src, dst);
    if (!driver->valid()) return nullptr;
    return driver;
}

// The object type of a two-byte AudioSpecificConfig (its first 5 bits)
// serves streams without ADTS headers; ADTS frames carry their own.
AacDecoderDriver::AacDecoderDriver(const WAVEFORMATEX& src, const WAVEFORMATEX& dst)
    : objectType_(src.cbSize >= 2 ? static_cast<uint8_t>(ExtraBytes(src)[0] >> 3) : kObjectTypeLc),
      rate_(dst.nSamplesPerSec),
      channels_(dst.nChannels),
      avgBytesPerSec_(src.nAvgBytesPerSec) {
    held_.reserve(core::kMaxAdtsFrameBytes);
    Reset();
}

// By the record's byte rate, plus one frame that a conversion may hold back;
// without a byte rate, the most that frames of a bare header could yield.
bool AacDecoderDriver::DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const {
    const uint64_t pcmPerSecond = uint64_t{rate_} * channels_ * 2;
    const uint64_t frameBytes = uint64_t{kFrameSamples} * channels_ * 2;
    if (avgBytesPerSec_ == 0) return FitsBytes((srcBytes / kAdtsHeaderBytes + 1) * frameBytes, dstBytes);
    return FitsBytes(uint64_t{srcBytes} * pcmPerSecond / avgBytesPerSec_ + frameBytes, dstBytes);
}

bool AacDecoderDriver::SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const {
    const uint64_t pcmPerSecond = uint64_t{rate_} * channels_ * 2;
    return FitsBytes(uint64_t{dstBytes} * avgBytesPerSec_ / pcmPerSecond, srcBytes);
}

void AacDecoderDriver::Reset() {
    faad_ = std::make_unique<core::CFaadDecoder>();
    if (!faad_->valid() || !faad_->Configure(objectType_, rate_)) faad_.reset();
    lock_.Release();
    held_.clear();
    queue_.Clear();
}

bool AacDecoderDriver::Convert(AcmBuffers& io, bool wholeBlocks, bool end) {
    if (!valid()) return false;
    queue_.Drain(io);
    if (queue_.Pending()) return true;  // the destination is full; the input waits
    if (!held_.empty() && !CompleteHeldFrame(io)) return true;
    while (!queue_.Pending() && io.SrcLeft() >= kAdtsHeaderBytes) {
        const uint8_t* at = io.src + io.srcUsed;
        const core::AdtsHeader header = lock_.Frame(at, io.SrcLeft());
        if (!header.valid()) {  // no frame of this stream starts here: look for the next one
            ++io.srcUsed;
            continue;
        }
        if (io.SrcLeft() < header.frameLength) break;
        io.srcUsed += header.frameLength;
        DecodeFrame(at, header);
        queue_.Drain(io);
    }
    if (queue_.Pending()) return true;
    if (!wholeBlocks && io.SrcLeft() > 0) {
        held_.assign(io.src + io.srcUsed, io.src + io.srcLength);
        io.srcUsed = io.srcLength;
    }
    if (end) held_.clear();  // a cut frame at the end of the signal holds no sample
    return true;
}

// Tops up the frame held from an earlier input; false while it is still
// incomplete (the whole input has then been taken).
bool AacDecoderDriver::CompleteHeldFrame(AcmBuffers& io) {
    while (!held_.empty()) {
        if (held_.size() < kAdtsHeaderBytes) {
            const uint32_t take = std::min<uint32_t>(kAdtsHeaderBytes - static_cast<uint32_t>(held_.size()), io.SrcLeft());
            held_.insert(held_.end(), io.src + io.srcUsed, io.src + io.srcUsed + take);
            io.srcUsed += take;
            if (held_.size() < kAdtsHeaderBytes) return false;
        }
        const core::AdtsHeader header = lock_.Frame(held_.data(), held_.size());
        if (!header.valid()) {  // the held bytes start no frame of this stream: drop one and look again
            held_.erase(held_.begin());
            continue;
        }
        const uint32_t length = header.frameLength;
        const uint32_t take = std::min<uint32_t>(length - static_cast<uint32_t>(held_.size()), io.SrcLeft());
        held_.insert(held_.end(), io.src + io.srcUsed, io.src + io.srcUsed + take);
        io.srcUsed += take;
        if (held_.size() < length) return false;
        DecodeFrame(held_.data(), header);
        held_.clear();
        queue_.Drain(io);
    }
    return true;
}

// One whole ADTS frame through the library; a frame it refuses gives no
// samples and decoding goes on with the next one. The first frame that the
// library accepts fixes the stream's parameters.
void AacDecoderDriver::DecodeFrame(const uint8_t* frame, const core::AdtsHeader& header) {
    if (!lock_.locked()) {
        if (faad_->InitFrame(frame, header.frameLength) < 0) {
            if (!faad_->valid()) Reset();
            return;
        }
        lock_.Lock(header);
    }
    const core::FaadFrame decoded = faad_->DecodeFrame(frame, header.frameLength);
    if (decoded.error == 0) Emit(decoded);
}

// Decoded samples in the stream's channel count: the library delivers mono
// as two identical channels; of more channels the first ones are kept.
// Samples are stored as they stand, little-endian on this machine.
void AacDecoderDriver::Emit(const core::FaadFrame& frame) {
    if (frame.channels == 0 || frame.samples == 0) return;
    const uint32_t frames = frame.samples / frame.channels;
    uint8_t* out = queue_.Extend(size_t{frames} * channels_ * 2);
    if (frame.channels == channels_) {
        std::memcpy(out, frame.pcm, size_t{frames} * channels_ * 2);
        return;
    }
    std::array<int16_t, 2 * kFrameSamples> picked;
    const uint32_t step = static_cast<uint32_t>(picked.size()) / channels_;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(step, frames - done);
        const int16_t* in = frame.pcm + size_t{done} * frame.channels;
        if (channels_ == 1 && frame.channels == 2) {
            for (uint32_t f = 0; f < n; ++f) picked[f] = in[2 * f];
        } else {
            for (uint32_t f = 0; f < n; ++f) {
                for (uint32_t ch = 0; ch < channels_; ++ch) {
                    picked[f * channels_ + ch] = in[f * frame.channels + std::min(ch, frame.channels - 1u)];
                }
            }
        }
        std::memcpy(out + size_t{done} * channels_ * 2, picked.data(), size_t{n} * channels_ * 2);
        done += n;
    }
}

}  // namespace zv::platform
