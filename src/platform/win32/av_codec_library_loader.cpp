/*
 * Fills a table with the FFmpeg functions linked into the program, so nothing is loaded at run
 * time and the result is never null.
 */
#include "platform/av_codec_library.h"

namespace zv::platform {

const AvCodecLibrary* OpenAvCodecLibrary() {
    // Initializers go by position: their order must match the members of AvCodecLibrary.
    static const AvCodecLibrary lib{
        ::avcodec_find_encoder,   ::avcodec_alloc_context3,    ::avcodec_open2,
        ::avcodec_free_context,   ::avcodec_send_frame,        ::avcodec_receive_packet,
        ::av_packet_alloc,        ::av_packet_free,            ::av_packet_unref,
        ::av_frame_alloc,         ::av_frame_free,             ::av_frame_get_buffer,
        ::av_frame_make_writable, ::av_channel_layout_default, ::av_channel_layout_copy,
        ::av_dict_set,            ::av_dict_free,              ::av_log_set_level,
    };
    return &lib;
}

}  // namespace zv::platform
