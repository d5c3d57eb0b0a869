#include <dlfcn.h>

#include "av_format_library.h"
#include "tool_error.h"

namespace zv::tool {

namespace {

// The sonames of the major versions the headers describe.
const std::string kAvFormatMajor = std::to_string(LIBAVFORMAT_VERSION_MAJOR);
const std::string kAvFormatSoname = "libavformat.so." + kAvFormatMajor;
const std::string kAvCodecSoname = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
const std::string kAvUtilSoname = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);

template <typename Function>
bool Resolve(void* handle, const char* name, Function* function) {
    *function = handle != nullptr ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
    return *function != nullptr;
}

bool ResolveAll(void* format, void* codec, void* util, AvFormatLibrary* lib) {
    return Resolve(format, "avformat_alloc_output_context2", &lib->avformat_alloc_output_context2) &&
           Resolve(format, "avformat_new_stream", &lib->avformat_new_stream) &&
           Resolve(format, "avformat_write_header", &lib->avformat_write_header) &&
           Resolve(format, "av_write_frame", &lib->av_write_frame) &&
           Resolve(format, "av_write_trailer", &lib->av_write_trailer) &&
           Resolve(format, "avformat_free_context", &lib->avformat_free_context) &&
           Resolve(format, "avio_alloc_context", &lib->avio_alloc_context) &&
           Resolve(format, "avio_context_free", &lib->avio_context_free) &&
           Resolve(codec, "av_packet_alloc", &lib->av_packet_alloc) &&
           Resolve(codec, "av_packet_free", &lib->av_packet_free) &&
           Resolve(util, "av_mallocz", &lib->av_mallocz) && Resolve(util, "av_free", &lib->av_free) &&
           Resolve(util, "av_channel_layout_default", &lib->av_channel_layout_default) &&
           Resolve(util, "av_log_set_level", &lib->av_log_set_level);
}

// Null when a library or one of its symbols is missing. Once loaded, the
// libraries stay for the life of the process.
const AvFormatLibrary* Open() {
    static AvFormatLibrary lib{};
    void* util = dlopen(kAvUtilSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* codec = dlopen(kAvCodecSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* format = dlopen(kAvFormatSoname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!ResolveAll(format, codec, util, &lib)) return nullptr;
    lib.av_log_set_level(AV_LOG_QUIET);
    return &lib;
}

}  // namespace

const AvFormatLibrary& LoadAvFormatLibrary() {
    static const AvFormatLibrary* const loaded = Open();
    if (loaded == nullptr) {
        throw ToolError(ErrorKind::kUnsupported, "",
                        "M4A files need " + kAvFormatSoname + " (Debian package libavformat" + kAvFormatMajor +
                            "), which cannot be loaded");
    }
    return *loaded;
}

}  // namespace zv::tool
