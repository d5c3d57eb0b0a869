// libavformat, as far as the M4A writer uses it (with the few calls of
// libavcodec and libavutil it needs beside). Only `encode -o x.m4a` needs
// it, so it is loaded on first use; a build without it (Windows) has none.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace zv::tool {

struct AvFormatLibrary {
    decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2;
    decltype(&::avformat_new_stream) avformat_new_stream;
    decltype(&::avformat_write_header) avformat_write_header;
    decltype(&::av_write_frame) av_write_frame;
    decltype(&::av_write_trailer) av_write_trailer;
    decltype(&::avformat_free_context) avformat_free_context;
    decltype(&::avio_alloc_context) avio_alloc_context;
    decltype(&::avio_context_free) avio_context_free;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_mallocz) av_mallocz;
    decltype(&::av_free) av_free;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The entry points, loaded once (the library's log silenced); throws
// ToolError naming what is missing.
const AvFormatLibrary& LoadAvFormatLibrary();

}  // namespace zv::tool
