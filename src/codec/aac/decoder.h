// AAC decoding stream: ADTS, ADIF or raw AAC to PCM through FAAD2, with an
// input window that skips trailing tags. ADTS frames go to the library one
// whole frame at a time, and only frames of the stream that it started on.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/aac/stream.h"
#include "core/adts_stream_lock.h"
#include "core/faad_decoder.h"

namespace zv::codec {

class decoder : public stream {
public:
    // Window on the input: six times the largest frame of one channel.
    static constexpr uint32_t kCapacity = 6 * 768;

    // The AAC record (with its extra bytes) and the PCM record of the codec
    // object (source first).
    decoder(const WAVEFORMATEX* aac, const WAVEFORMATEX* pcm);
    ~decoder() override;

    int32_t size(uint32_t* srcBytes, uint32_t* dstBytes, uint32_t direction) override;
    int32_t convert(ACMSTREAMHEADER* header) override;
    bool hasHandle() const override { return faad_ != nullptr; }

private:
    struct Source;
    void Advance(uint32_t bytes);
    void Refill(Source& source);
    bool Start(ACMSTREAMHEADER* header, Source& source);
    void Append(Source& source, uint32_t count);
    bool WaitsForRestOfFrame() const;
    uint32_t BytesBeforeFrame() const;
    core::FaadFrame DecodeFront(uint32_t* used);
    void ClearPadding();
    uint32_t Needed(const core::FaadFrame& frame) const;
    uint32_t WritePcm(const core::FaadFrame& frame, uint8_t* out) const;

    WAVEFORMATEX aac_;
    WAVEFORMATEX pcm_;
    std::unique_ptr<core::CFaadDecoder> faad_;
    bool initialised_ = false;
    core::AdtsStreamLock adts_;  // locked when the stream started on an ADTS frame
    int32_t in_buffer_ = 0;   // bytes held from the front of the window
    int32_t consumed_ = 0;    // bytes the last library call took from the front
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t target_channels_ = 0;
    uint32_t target_rate_ = 0;
    uint32_t target_bits_ = 0;
};

}  // namespace zv::codec
