#include "codec/codec_factory.h"

#include "codec/orn_g711.h"
#include "codec/orn_g726.h"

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
        case AUDIO_CODEC_G726:
            return new COrnG726();
        case AUDIO_CODEC_G711:
            return new COrnG711();
        default:
            return nullptr;
    }
}

bool ReleaseCodec(IOrnAudio* codec, AudioCodecType type) {
    if (type < AUDIO_CODEC_PCM || type > AUDIO_CODEC_G711) return false;
    if (codec == nullptr) return true;
    switch (type) {
        case AUDIO_CODEC_G726:
            Destroy<COrnG726>(codec);
            break;
        case AUDIO_CODEC_G711:
            Destroy<COrnG711>(codec);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace zv::codec
