/*
 * Creates codec objects by type and destroys them by the same type. The caller owns what
 * CreateCodec returns and has to hand it back to ReleaseCodec with the type it was made with,
 * since the object itself is not asked for its class.
 */
#include "codec/codec_factory.h"

#include "codec/ima_adpcm.h"
#include "codec/ms_adpcm.h"
#include "codec/orn_aac.h"
#include "codec/orn_amr.h"
#include "codec/orn_g711.h"
#include "codec/orn_g726.h"
#include "codec/orn_pcm.h"

namespace zv::codec {

namespace {

// Codecs whose creation must not throw out of the factory (library-backed).
template <typename Codec>
IOrnAudio* CreateGuarded() {
    try {
        return new Codec();
    } catch (...) {
        // Catching everything also covers thrown values that are no exception class, such as the
        // integer -1 of the AMR decoders.
        return nullptr;
    }
}

template <typename Codec>
void Destroy(IOrnAudio* codec) {
    // The cast is unchecked: Codec must be the class the object was created as, or the delete is
    // undefined.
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
        case AUDIO_CODEC_G726:
            return new COrnG726();
        case AUDIO_CODEC_AMR:
            return CreateGuarded<COrnAMR>();
        case AUDIO_CODEC_G711:
            return new COrnG711();
    }
    // An unlisted type gets null, the same answer as a guarded creation that failed.
    return nullptr;
}

bool ReleaseCodec(IOrnAudio* codec, AudioCodecType type) {
    // With no object to destroy, the answer only tells whether the type lies in the range from PCM
    // to G711.
    if (codec == nullptr) return type >= AUDIO_CODEC_PCM && type <= AUDIO_CODEC_G711;
    switch (type) {
        case AUDIO_CODEC_PCM:
            Destroy<COrnPCM>(codec);
            return true;
        case AUDIO_CODEC_IMA_ADPCM:
            Destroy<CIMAADPCM>(codec);
            return true;
        case AUDIO_CODEC_MS_ADPCM:
            Destroy<CMSADPCM>(codec);
            return true;
        case AUDIO_CODEC_AAC:
            Destroy<COrnAAC>(codec);
            return true;
        case AUDIO_CODEC_G726:
            Destroy<COrnG726>(codec);
            return true;
        case AUDIO_CODEC_AMR:
            Destroy<COrnAMR>(codec);
            return true;
        case AUDIO_CODEC_G711:
            Destroy<COrnG711>(codec);
            return true;
    }
    return false;
}

}  // namespace zv::codec
