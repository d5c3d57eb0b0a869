// AAC encoding stream: PCM (8 or 16 bits) to ADTS frames, each conversion a
// self-contained segment.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/aac/aac_lc_engine.h"
#include "codec/aac/stream.h"

namespace zv::codec {

class encoder : public stream {
public:
    // The PCM and AAC records of the codec object (source first).
    encoder(const WAVEFORMATEX* pcm, const WAVEFORMATEX* aac);
    ~encoder() override;

    int32_t size(uint32_t* srcBytes, uint32_t* dstBytes, uint32_t direction) override;
    int32_t convert(ACMSTREAMHEADER* header) override;
    bool hasHandle() const override { return engine_ != nullptr; }

    uint32_t inputSamples() const { return input_samples_; }
    uint32_t maxOutputBytes() const { return max_output_bytes_; }

private:
    struct Progress;
    void LoadFrame(const uint8_t* pcm);
    bool Append(ACMSTREAMHEADER* header, int32_t bytes, Progress& progress);
    void Drain(ACMSTREAMHEADER* header, Progress& progress);
    void Account(int32_t bytes, Progress& progress) const;

    WAVEFORMATEX pcm_;
    WAVEFORMATEX aac_;
    std::unique_ptr<CAacLcEngine> engine_;
    AacEncConfiguration* configuration_ = nullptr;
    uint32_t input_samples_ = 0;
    uint32_t max_output_bytes_ = 0;
    std::unique_ptr<float[]> samples_;
    std::unique_ptr<uint8_t[]> output_;
};

}  // namespace zv::codec
