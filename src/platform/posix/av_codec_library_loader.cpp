#include <dlfcn.h>

#include <string>

#include "platform/av_codec_library.h"

namespace zv::platform {

namespace {

// The sonames of the major versions the headers describe: a library of
// another major version has another ABI and is never taken.
const std::string kAvCodecSoname = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
const std::string kAvUtilSoname = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    return *function != nullptr;
}

bool ResolveAll(void* codec, void* util, AvCodecLibrary* lib) {
    return Resolve(codec, "avcodec_find_encoder", &lib->avcodec_find_encoder) &&
           Resolve(codec, "avcodec_alloc_context3", &lib->avcodec_alloc_context3) &&
           Resolve(codec, "avcodec_open2", &lib->avcodec_open2) &&
           Resolve(codec, "avcodec_free_context", &lib->avcodec_free_context) &&
           Resolve(codec, "avcodec_send_frame", &lib->avcodec_send_frame) &&
           Resolve(codec, "avcodec_receive_packet", &lib->avcodec_receive_packet) &&
           Resolve(codec, "av_packet_alloc", &lib->av_packet_alloc) &&
           Resolve(codec, "av_packet_free", &lib->av_packet_free) &&
           Resolve(codec, "av_packet_unref", &lib->av_packet_unref) &&
           Resolve(util, "av_frame_alloc", &lib->av_frame_alloc) &&
           Resolve(util, "av_frame_free", &lib->av_frame_free) &&
           Resolve(util, "av_frame_get_buffer", &lib->av_frame_get_buffer) &&
           Resolve(util, "av_frame_make_writable", &lib->av_frame_make_writable) &&
           Resolve(util, "av_channel_layout_default", &lib->av_channel_layout_default) &&
           Resolve(util, "av_channel_layout_copy", &lib->av_channel_layout_copy) &&
           Resolve(util, "av_dict_set", &lib->av_dict_set) &&
           Resolve(util, "av_dict_free", &lib->av_dict_free) &&
           Resolve(util, "av_log_set_level", &lib->av_log_set_level);
}

}  // namespace

// Once loaded, the libraries stay for the life of the process: codecs may
// hold their contexts until the caller releases them.
const AvCodecLibrary* OpenAvCodecLibrary() {
    static AvCodecLibrary lib{};
    void* util = dlopen(kAvUtilSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* codec = util != nullptr ? dlopen(kAvCodecSoname.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (codec == nullptr || !ResolveAll(codec, util, &lib)) return nullptr;
    return &lib;
}

}  // namespace zv::platform
