#include "codec/aac/encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/adts_header.h"
#include "core/format_tags.h"
#include "core/pcm8.h"

namespace zv::codec {

namespace {

using core::kTagAac;
using core::kTagPcm;
constexpr int kMaxEmptyDrainCalls = 4;  // the engine releases its frames on the first drain call

}  // namespace

// Bookkeeping of one conversion.
struct encoder::Progress {
    uint32_t frameBytes = 0;   // F: PCM bytes of one frame
    int64_t pending = 0;       // P: accepted PCM bytes whose frames have not come out
    uint32_t framesOut = 0;    // ADTS frames walked
};

encoder::encoder(const WAVEFORMATEX* pcm, const WAVEFORMATEX* aac) : pcm_(*pcm), aac_(*aac) {
    engine_ = CAacLcEngine::Open(pcm_.nSamplesPerSec, pcm_.nChannels, &input_samples_, &max_output_bytes_);
    if (engine_ == nullptr) return;
    configuration_ = engine_->GetCurrentConfiguration();
    configuration_->aacObjectType = kAacObjectTypeLc;
    configuration_->mpegVersion = 0;
    configuration_->allowMidside = 1;
    configuration_->useTns = 0;
    configuration_->shortctl = 0;
    configuration_->bitRate = 8 * aac_.nAvgBytesPerSec;
    configuration_->bandWidth = aac_.nSamplesPerSec / 2;
    configuration_->outputFormat = kAacOutputAdts;
    configuration_->inputFormat = kAacInputFloat;
    if (engine_->SetConfiguration(configuration_)) {
        samples_.reset(new (std::nothrow) float[input_samples_]());
        output_.reset(new (std::nothrow) uint8_t[max_output_bytes_]);
    }
    if (samples_ == nullptr || output_ == nullptr) {
        samples_.reset();
        output_.reset();
        configuration_ = nullptr;
        engine_.reset();
    }
}

encoder::~encoder() = default;

int32_t encoder::size(uint32_t* srcBytes, uint32_t* dstBytes, uint32_t direction) {
    if (pcm_.wFormatTag != kTagPcm || aac_.wFormatTag != kTagAac) return kStreamNotSupported;
    const double p = pcm_.nSamplesPerSec / 1000.0 * pcm_.wBitsPerSample / 8.0 * pcm_.nChannels;
    const double a = aac_.nAvgBytesPerSec / 1000.0;
    const uint32_t sourceFloor = 2 * input_samples_;
    const uint32_t destinationFloor = aac_.nAvgBytesPerSec;  // one second of AAC
    if (direction == kSizeBySource) {
        *srcBytes = std::max(*srcBytes, sourceFloor);
        *dstBytes = std::max(TruncateCount(2.0 * *srcBytes * a / p), destinationFloor);
    } else if (direction == kSizeByDestination) {
        *dstBytes = std::max(*dstBytes, destinationFloor);
        *srcBytes = std::max(TruncateCount(2.0 * *dstBytes * p / a), sourceFloor);
    } else {
        return kStreamNotSupported;
    }
    return kStreamOk;
}

int32_t encoder::convert(ACMSTREAMHEADER* header) {
    Progress progress;
    progress.frameBytes = pcm_.wBitsPerSample / 8 * input_samples_;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (engine_ == nullptr) return kStreamError;
    const uint32_t frameBytes = progress.frameBytes;
    const uint32_t frames = frameBytes == 0 ? 0 : header->cbSrcLength / frameBytes;
    const uint8_t* read = header->pbSrc;
    for (uint32_t k = 0; k < frames; ++k) {
        if (header->cbSrcLength - header->cbSrcLengthUsed < frameBytes) break;
        LoadFrame(read);
        read += frameBytes;
        const int32_t n = engine_->Encode(samples_.get(), input_samples_, output_.get(), max_output_bytes_);
        if (n < 0 || header->cbDstLength - header->cbDstLengthUsed < static_cast<uint32_t>(n)) break;
        header->cbSrcLengthUsed += frameBytes;
        progress.pending += frameBytes;
        if (n > 0) Append(header, n, progress);
    }
    Drain(header, progress);
    if (progress.pending > 0) {
        // Not every accepted frame came out: count as used only the frames
        // that the written ones decode to in full (the first ones carry the
        // engine's priming), so that the caller offers the rest again.
        const uint32_t complete = progress.framesOut - std::min(progress.framesOut, engine_->PrimingFrames());
        header->cbSrcLengthUsed = std::min<uint32_t>(header->cbSrcLengthUsed, complete * frameBytes);
    }
    if (!engine_->ResetCounters()) {
        // No engine for the next segment: this output stands, later calls fail.
        configuration_ = nullptr;
        engine_.reset();
    }
    return kStreamOk;
}

// One frame of PCM into the sample buffer as floats on the 16-bit scale;
// widths other than 8 and 16 bits are not converted.
void encoder::LoadFrame(const uint8_t* pcm) {
    float* samples = samples_.get();
    if (pcm_.wBitsPerSample == 8) {
        for (uint32_t i = 0; i < input_samples_; ++i) {
            samples[i] = static_cast<float>(core::SampleFromPcm8(pcm[i]));
        }
    } else if (pcm_.wBitsPerSample == 16) {
        for (uint32_t i = 0; i < input_samples_; ++i) {
            samples[i] = static_cast<float>(static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
        }
    }
}

// Appends the engine's output when it fits; false when it does not.
bool encoder::Append(ACMSTREAMHEADER* header, int32_t bytes, Progress& progress) {
    const uint32_t n = static_cast<uint32_t>(bytes);
    if (header->cbDstLength - header->cbDstLengthUsed < n) return false;
    std::memcpy(header->pbDst + header->cbDstLengthUsed, output_.get(), n);
    header->cbDstLengthUsed += n;
    Account(bytes, progress);
    return true;
}

// Fetches the frames the engine still holds until every accepted frame is
// accounted for.
void encoder::Drain(ACMSTREAMHEADER* header, Progress& progress) {
    int emptyCalls = 0;
    while (progress.pending > 0) {
        const int32_t n = engine_->Encode(samples_.get(), 0, output_.get(), max_output_bytes_);
        if (n < 0) return;
        if (n == 0) {
            if (++emptyCalls > kMaxEmptyDrainCalls) return;
            continue;
        }
        if (!Append(header, n, progress)) return;
    }
}

// Walks the ADTS frames of an output from the front of the output buffer,
// each frame counting its raw data blocks.
void encoder::Account(int32_t bytes, Progress& progress) const {
    const uint8_t* out = output_.get();
    const uint32_t n = static_cast<uint32_t>(bytes);
    uint32_t offset = 0;
    while (offset < n && progress.pending > 0) {
        const core::AdtsHeader frame = core::ParseAdtsHeader(out + offset, n - offset);
        if (!frame.valid()) return;
        progress.pending -= static_cast<int64_t>(frame.rawBlocks) * progress.frameBytes;
        ++progress.framesOut;
        if (n - offset < frame.frameLength) return;
        offset += frame.frameLength;
    }
}

}  // namespace zv::codec
