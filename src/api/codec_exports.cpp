// Codec factory exports: version check, then the factory.
#include "api/no_throw.h"
#include "codec/codec_factory.h"
#include "zidovave/zidovave.h"

IOrnAudio* OrnAudioCreate(AudioCodecType type, ZvVersion version) {
    // The version is tested before the factory runs, so a mismatch creates nothing. Null is also
    // the result when the factory throws.
    if (version != ORN_AUDIO_VERSION) return nullptr;
    return zv::api::NoThrow<IOrnAudio*>(nullptr, [&] { return zv::codec::CreateCodec(type); });
}

int32_t OrnAudioRelease(IOrnAudio* codec, AudioCodecType type, ZvVersion version) {
    // A wrong version releases nothing but reports success.
    if (version != ORN_AUDIO_VERSION) return 1;
    // A false from ReleaseCodec and a throw both give 0, so the caller cannot tell them apart.
    return zv::api::NoThrow(0, [&] { return zv::codec::ReleaseCodec(codec, type) ? 1 : 0; });
}

extern "C" IOrnAudio* OrnAudioCreate2(AudioCodecType type, uint32_t version) {
    return OrnAudioCreate(type, version);
}

extern "C" int32_t OrnAudioRelease2(IOrnAudio* codec, AudioCodecType type, uint32_t version) {
    return OrnAudioRelease(codec, type, version);
}
