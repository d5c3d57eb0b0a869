#include "platform/av_codec_library.h"

namespace zv::platform {

namespace {

const AvCodecLibrary* LoadQuiet() {
    const AvCodecLibrary* lib = OpenAvCodecLibrary();
    // The library writes no messages: the engine's own log stays quiet.
    if (lib != nullptr) lib->av_log_set_level(AV_LOG_QUIET);
    return lib;
}

}  // namespace

const AvCodecLibrary* LoadAvCodecLibrary() {
    static const AvCodecLibrary* const loaded = LoadQuiet();
    return loaded;
}

}  // namespace zv::platform
