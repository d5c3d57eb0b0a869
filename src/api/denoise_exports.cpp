// Noise suppression exports. Each holds the denoise lock from start to end,
// the processing included, so all denoise work in the process runs one call
// at a time; the guard releases it also when an allocation fails.
#include "api/lock.h"
#include "api/no_throw.h"
#include "denoise/denoise_channel_table.h"
#include "zidovave/zidovave.h"

namespace {

// Sample width of the channels that KtDenoiseOpen opens.
constexpr uint32_t kOpenBitsPerSample = 8;
// What the opening exports return when no channel opens.
constexpr int32_t kNoChannel = -1;

int32_t OpenChannel(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra) {
    return zv::api::NoThrow(kNoChannel, [&] {
        zv::api::CLockGuard guard(zv::api::DenoiseLock());
        return zv::denoise::Channels().Open(samplesPerSec, bitsPerSample, extra);
    });
}

}  // namespace

extern "C" int32_t KtDenoiseOpen(uint32_t samplesPerSec, uint32_t extra) {
    return OpenChannel(samplesPerSec, kOpenBitsPerSample, extra);
}

extern "C" int32_t KtDenoiseOpenEx(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra) {
    return OpenChannel(samplesPerSec, bitsPerSample, extra);
}

extern "C" int32_t KtDenoiseProcess(int32_t channel, const uint8_t* src, uint32_t bytes, uint8_t* dst) {
    return zv::api::NoThrow(0, [&] {
        zv::api::CLockGuard guard(zv::api::DenoiseLock());
        zv::denoise::DenoiseChannel* denoiser = zv::denoise::Channels().Find(channel);
        // An unknown channel, or data with nowhere to go, processes nothing.
        if (denoiser == nullptr || (src != nullptr && dst == nullptr)) return 0;
        return static_cast<int32_t>(denoiser->Process(src, bytes, dst));
    });
}

extern "C" int32_t KtDenoiseClose(int32_t channel) {
    return zv::api::NoThrow(0, [&] {
        zv::api::CLockGuard guard(zv::api::DenoiseLock());
        zv::denoise::Channels().Close(channel);
        return 1;
    });
}
