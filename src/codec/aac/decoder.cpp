#include "codec/aac/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "core/adts_header.h"
#include "core/format_tags.h"
#include "core/pcm8.h"
#include "codec/sampling_frequencies.h"

namespace zv::codec {

namespace {

using core::kAdtsHeaderBytes;
using core::kTagAac;
using core::kTagPcm;
constexpr uint8_t kObjectTypeLc = 2;
constexpr uint32_t kMaxChannelFrameBytes = 768;  // largest AAC frame of one channel
constexpr uint32_t kMinPcmBytes = 4096;

// Trailing tags that end the audio data: the window is dropped when it
// starts with one and holds more bytes than the tag's name.
struct TrailingTag {
    const char* name;
    int32_t length;
};
static constexpr std::array<TrailingTag, 3> kTrailingTags = {{{"TAG", 3}, {"LYRICSBEGIN", 11}, {"APETAGEX", 8}}};

void Put16(uint8_t*& out, int16_t sample) {
    const uint16_t bits = static_cast<uint16_t>(sample);
    *out++ = static_cast<uint8_t>(bits);
    *out++ = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

// Where a conversion reads the caller's source.
struct decoder::Source {
    const uint8_t* position;
    uint32_t length;
    uint32_t taken;  // T: bytes copied into the window so far
};

// AudioSpecificConfig of a two-byte extra field (the first 16 bits):
//   5 bits audioObjectType | 4 bits samplingFrequencyIndex | 4 bits channelConfiguration | 3 flags
decoder::decoder(const WAVEFORMATEX* aac, const WAVEFORMATEX* pcm) : aac_(*aac), pcm_(*pcm) {
    uint8_t objectType = kObjectTypeLc;
    uint32_t defaultRate = aac_.nSamplesPerSec;
    if (aac_.cbSize == 2) {
        const uint8_t* config = reinterpret_cast<const uint8_t*>(aac) + sizeof(WAVEFORMATEX);
        objectType = static_cast<uint8_t>(config[0] >> 3);
        defaultRate = SamplingFrequency(static_cast<uint32_t>(((config[0] & 7) << 1) | (config[1] >> 7)));
    }
    faad_.reset(new (std::nothrow) core::CFaadDecoder());
    if (faad_ == nullptr || !faad_->valid()) {
        faad_.reset();
        return;
    }
    if (faad_->Configure(objectType, defaultRate)) {
        buffer_.reset(new (std::nothrow) uint8_t[kCapacity + core::CFaadDecoder::kPadding]());
        capacity_ = kCapacity;
    }
    if (buffer_ == nullptr) {
        capacity_ = 0;
        faad_.reset();
        return;
    }
    target_channels_ = pcm_.nChannels;
    target_rate_ = pcm_.nSamplesPerSec;
    target_bits_ = pcm_.wBitsPerSample;
}

decoder::~decoder() = default;

int32_t decoder::size(uint32_t* srcBytes, uint32_t* dstBytes, uint32_t direction) {
    if (aac_.wFormatTag != kTagAac || pcm_.wFormatTag != kTagPcm) return kStreamNotSupported;
    const double a = aac_.nAvgBytesPerSec / 1000.0;
    const double p = pcm_.nSamplesPerSec / 1000.0 * pcm_.wBitsPerSample / 8.0 * pcm_.nChannels;
    const uint32_t sourceFloor = kMaxChannelFrameBytes * aac_.nChannels;
    if (direction == kSizeBySource) {
        *srcBytes = std::max(*srcBytes, sourceFloor);
        *dstBytes = std::max(TruncateCount(*srcBytes * p * 5 / a), kMinPcmBytes);
    } else if (direction == kSizeByDestination) {
        *dstBytes = std::max(*dstBytes, kMinPcmBytes);
        *srcBytes = std::max(TruncateCount(*dstBytes * a * 5 / p), sourceFloor);
    } else {
        return kStreamNotSupported;
    }
    return kStreamOk;
}

int32_t decoder::convert(ACMSTREAMHEADER* header) {
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    if (faad_ == nullptr) return kStreamError;
    in_buffer_ = 0;
    consumed_ = 0;
    Source source{header->pbSrc, header->cbSrcLength, 0};
    if (!initialised_ && header->cbSrcLength != 0 && !Start(header, source)) return kStreamError;
    for (;;) {
        if (in_buffer_ <= 0) {
            const uint32_t room = capacity_ - static_cast<uint32_t>(in_buffer_);
            const uint32_t count = std::min(room, source.length - source.taken);
            if (count == 0) return kStreamOk;
            Append(source, count);
            consumed_ = 0;
        }
        const uint32_t skipped = BytesBeforeFrame();
        if (skipped > 0) {
            header->cbSrcLengthUsed += skipped;
            Advance(skipped);
            Refill(source);
            continue;
        }
        if (WaitsForRestOfFrame()) return kStreamOk;
        uint32_t used = 0;
        const core::FaadFrame frame = DecodeFront(&used);
        if (frame.error != 0 || used == 0) return kStreamOk;
        if (frame.samples > 0) {
            if (header->cbDstLength - header->cbDstLengthUsed < Needed(frame)) return kStreamOk;
            header->cbDstLengthUsed += WritePcm(frame, header->pbDst + header->cbDstLengthUsed);
        }
        header->cbSrcLengthUsed += used;
        Advance(used);
        Refill(source);
    }
}

// The frame at the front of the window through the library; used is the
// count of bytes it took (0 when there was nothing to decode). An ADTS
// stream's frame goes alone, whole, with zeros behind it.
core::FaadFrame decoder::DecodeFront(uint32_t* used) {
    if (!adts_.locked()) {
        const core::FaadFrame frame = faad_->Decode(buffer_.get(), static_cast<uint32_t>(in_buffer_));
        *used = std::min(frame.bytesConsumed, static_cast<uint32_t>(in_buffer_));
        return frame;
    }
    const core::AdtsHeader front = adts_.Frame(buffer_.get(), static_cast<uint32_t>(in_buffer_), capacity_);
    if (!front.valid() || front.frameLength > static_cast<uint32_t>(in_buffer_)) {
        *used = 0;
        return core::FaadFrame{};
    }
    *used = front.frameLength;
    return faad_->DecodeFrame(buffer_.get(), front.frameLength);
}

// Bytes at the front of the window of an ADTS stream before the next frame of
// the stream: a header with other parameters, one longer than the window, or
// a cut-off syncword is no frame. With none in the window, all but the last
// six bytes (a header's start) go.
uint32_t decoder::BytesBeforeFrame() const {
    if (!adts_.locked()) return 0;
    const uint32_t held = static_cast<uint32_t>(std::max(in_buffer_, 0));
    uint32_t offset = 0;
    for (; held - offset >= kAdtsHeaderBytes; ++offset) {
        if (adts_.Frame(buffer_.get() + offset, held - offset, capacity_).valid()) break;
    }
    return offset;
}

// First bytes of the stream into the library; false when it refuses them.
// A start on an ADTS syncword must be a whole header, which then fixes the
// stream's parameters.
bool decoder::Start(ACMSTREAMHEADER* header, Source& source) {
    Append(source, std::min(source.length, capacity_));
    const uint32_t held = static_cast<uint32_t>(in_buffer_);
    const core::AdtsHeader first = adts_.Frame(buffer_.get(), held, capacity_);
    if (!first.valid() && core::StartsWithAdtsSyncword(buffer_.get(), held)) return false;
    const int32_t skipped = faad_->Init(buffer_.get(), held);
    if (skipped < 0) return false;
    if (first.valid()) adts_.Lock(first);
    const uint32_t header_bytes = std::min(static_cast<uint32_t>(skipped), static_cast<uint32_t>(in_buffer_));
    header->cbSrcLengthUsed += header_bytes;
    Advance(header_bytes);
    Refill(source);
    initialised_ = true;
    return true;
}

void decoder::Append(Source& source, uint32_t count) {
    std::memcpy(buffer_.get() + in_buffer_, source.position, count);
    in_buffer_ += static_cast<int32_t>(count);
    source.position += count;
    source.taken += count;
    ClearPadding();
}

// Zeros behind the held bytes, where the library's bit reader looks ahead.
void decoder::ClearPadding() {
    std::memset(buffer_.get() + in_buffer_, 0, core::CFaadDecoder::kPadding);
}

void decoder::Advance(uint32_t bytes) {
    consumed_ = static_cast<int32_t>(bytes);
    in_buffer_ = std::max(in_buffer_ - consumed_, 0);
}

// Moves the unconsumed rest to the front, tops it up by as many source bytes
// as were consumed, then drops a window that starts with a trailing tag.
void decoder::Refill(Source& source) {
    if (consumed_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + consumed_, static_cast<size_t>(in_buffer_));
        Append(source, std::min(static_cast<uint32_t>(consumed_), source.length - source.taken));
        consumed_ = 0;
    }
    for (const TrailingTag& tag : kTrailingTags) {
        if (in_buffer_ > tag.length && std::memcmp(buffer_.get(), tag.name, static_cast<size_t>(tag.length)) == 0) {
            in_buffer_ = 0;
        }
    }
}

// True when the window starts with an ADTS frame that it does not hold
// whole and the source has nothing more to add: the library would decode the
// cut frame into its state, so the frame waits for the caller's next offer.
bool decoder::WaitsForRestOfFrame() const {
    if (in_buffer_ <= 0 || static_cast<uint32_t>(in_buffer_) == capacity_) return false;
    const uint8_t* b = buffer_.get();
    if (b[0] != 0xFF) return false;
    if (static_cast<uint32_t>(in_buffer_) < kAdtsHeaderBytes) return true;  // a cut header
    const core::AdtsHeader front = core::ParseAdtsHeader(b, static_cast<uint32_t>(in_buffer_));
    return front.sync && front.frameLength > static_cast<uint32_t>(in_buffer_);
}

// PCM bytes that a decoded frame takes in the target format.
uint32_t decoder::Needed(const core::FaadFrame& frame) const {
    if (frame.channels == 0 || frame.sampleRate == 0) return 0;
    return TruncateCount(static_cast<double>(frame.samples / frame.channels) * target_channels_ * target_bits_ / 8.0 *
                         target_rate_ / frame.sampleRate);
}

// Decoded frame -> target PCM, read as (first, second) per sample frame (a
// mono stream comes out of the library as two identical channels; of more
// channels the first two are read):
//   equal rates     1 x 8: first          1 x 16: first
//                   2 x 8: first, first   2 x 16: first, second
//   16000 -> 8000   of every second pair: 1 x 8 first; 1 x 16 first; 2 x 8 first, second
//   8000 -> 16000   1 x 16: first, first  2 x 16: first, second, first, second
//   anything else writes nothing.
uint32_t decoder::WritePcm(const core::FaadFrame& frame, uint8_t* out) const {
    if (frame.channels == 0) return 0;
    const uint32_t stride = frame.channels;
    const uint32_t frames = frame.samples / stride;
    const uint32_t secondOffset = stride > 1 ? 1 : 0;
    const int16_t* pcm = frame.pcm;
    auto first = [&](uint32_t f) { return pcm[f * stride]; };
    auto second = [&](uint32_t f) { return pcm[f * stride + secondOffset]; };
    uint8_t* const start = out;
    const uint32_t key = target_channels_ * 100 + target_bits_;
    if (frame.sampleRate == target_rate_) {
        for (uint32_t f = 0; f < frames; ++f) {
            switch (key) {
                case 108: *out++ = core::Pcm8FromSample(first(f)); break;
                case 116: Put16(out, first(f)); break;
                case 208: *out++ = core::Pcm8FromSample(first(f)); *out++ = core::Pcm8FromSample(first(f)); break;
                case 216: Put16(out, first(f)); Put16(out, second(f)); break;
                default: return 0;
            }
        }
    } else if (frame.sampleRate == 16000 && target_rate_ == 8000) {
        for (uint32_t f = 1; f < frames; f += 2) {
            switch (key) {
                case 108: *out++ = core::Pcm8FromSample(first(f)); break;
                case 116: Put16(out, first(f)); break;
                case 208: *out++ = core::Pcm8FromSample(first(f)); *out++ = core::Pcm8FromSample(second(f)); break;
                default: return 0;
            }
        }
    } else if (frame.sampleRate == 8000 && target_rate_ == 16000) {
        for (uint32_t f = 0; f < frames; ++f) {
            switch (key) {
                case 116: Put16(out, first(f)); Put16(out, first(f)); break;
                case 216: Put16(out, first(f)); Put16(out, second(f)); Put16(out, first(f)); Put16(out, second(f)); break;
                default: return 0;
            }
        }
    }
    return static_cast<uint32_t>(out - start);
}

}  // namespace zv::codec
