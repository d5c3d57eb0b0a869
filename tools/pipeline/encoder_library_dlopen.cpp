/*
 * Tests for AAC encoding by loading the libavcodec of the major version in the build's headers and
 * looking up one encoder function, then unloading it; other codec types get an empty string
 * without a load.
 */
#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
}

#include "encoder_library.h"

namespace zv::tool {

std::string MissingEncoderLibrary(AudioCodecType type) {
    if (type != AUDIO_CODEC_AAC) return "";
    const std::string major = std::to_string(LIBAVCODEC_VERSION_MAJOR);
    const std::string soname = "libavcodec.so." + major;
    void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
    const bool usable = handle != nullptr && dlsym(handle, "avcodec_find_encoder") != nullptr;
    if (handle != nullptr) dlclose(handle);
    if (usable) return "";
    return "AAC encoding needs " + soname + " (Debian package libavcodec" + major + "), which cannot be loaded";
}

}  // namespace zv::tool
