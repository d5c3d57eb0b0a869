#include "codec/codec_factory.h"

#include "codec/ima_adpcm.h"
#include "codec/ms_adpcm.h"
#include "codec/orn_aac.h"
#include "codec/orn_amr.h"
#include "codec/orn_pcm.h"

namespace zv::codec {

namespace {

// Codecs whose creation must not throw out of the factory (library-backed).
template <typename Codec>
IOrnAudio* CreateGuarded() {
    try {
        return new Codec();
    } catch (...) {
        return nullptr;
    }
}

template <typename Codec>
void Destroy(IOrnAudio* codec) {
    delete static_cast<Codec*>(codec);
}

}  // namespace

IOrnAudio* CreateCodec(AudioCodecType type) {
    switch (type) {
        case AUDIO_CODEC_PCM:
            return new COrnPCM();
        case AUDIO_CODEC_IMA_ADPCM:
            return new CIMAADPCM();
        case AUDIO_CODEC_MS_ADPCM:
            return new CMSADPCM();
        case AUDIO_CODEC_AAC:
            return CreateGuarded<COrnAAC>();
        case AUDIO_CODEC_AMR:
            return CreateGuarded<COrnAMR>();
        default:
            return nullptr;
    }
}

bool ReleaseCodec(IOrnAudio* codec, AudioCodecType type) {
    if (type < AUDIO_CODEC_PCM || type > AUDIO_CODEC_G711) return false;
    if (codec == nullptr) return true;
    switch (type) {
        case AUDIO_CODEC_PCM:
            Destroy<COrnPCM>(codec);
            break;
        case AUDIO_CODEC_IMA_ADPCM:
            Destroy<CIMAADPCM>(codec);
            break;
        case AUDIO_CODEC_MS_ADPCM:
            Destroy<CMSADPCM>(codec);
            break;
        case AUDIO_CODEC_AAC:
            Destroy<COrnAAC>(codec);
            break;
        case AUDIO_CODEC_AMR:
            Destroy<COrnAMR>(codec);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace zv::codec
