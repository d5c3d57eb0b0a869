#include "core/faad_decoder.h"

#include <neaacdec.h>

namespace zv::core {

CFaadDecoder::CFaadDecoder() : handle_(NeAACDecOpen()) {}

CFaadDecoder::~CFaadDecoder() {
    if (handle_ != nullptr) NeAACDecClose(handle_);
}

bool CFaadDecoder::Configure(uint8_t objectType, uint32_t defaultSampleRate) {
    if (handle_ == nullptr) return false;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle_);
    if (config == nullptr) return false;
    config->defObjectType = objectType;
    config->defSampleRate = defaultSampleRate;
    config->outputFormat = FAAD_FMT_16BIT;
    config->downMatrix = 0;
    config->useOldADTSFormat = 0;
    config->dontUpSampleImplicitSBR = 1;
    return NeAACDecSetConfiguration(handle_, config) != 0;
}

int32_t CFaadDecoder::Init(uint8_t* buffer, uint32_t size) {
    unsigned long sampleRate = 0;
    unsigned char channels = 0;
    const long skipped = NeAACDecInit(handle_, buffer, size, &sampleRate, &channels);
    return skipped < 0 ? -1 : static_cast<int32_t>(skipped);
}

FaadFrame CFaadDecoder::Decode(uint8_t* buffer, uint32_t size) {
    NeAACDecFrameInfo info{};
    void* samples = NeAACDecDecode(handle_, &info, buffer, size);
    FaadFrame frame;
    frame.pcm = static_cast<const int16_t*>(samples);
    frame.bytesConsumed = static_cast<uint32_t>(info.bytesconsumed);
    frame.samples = samples == nullptr ? 0 : static_cast<uint32_t>(info.samples);
    frame.channels = info.channels;
    frame.sampleRate = static_cast<uint32_t>(info.samplerate);
    frame.error = info.error;
    return frame;
}

}  // namespace zv::core
