// libavcodec and libavutil, as far as the AAC-LC engine uses them. The
// library is reached through this table of entry points so that a process
// that never encodes AAC never loads it (and the hundred libraries it
// pulls in); where it is linked statically the table points at the linked
// functions.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace zv::platform {

struct AvCodecLibrary {
    decltype(&::avcodec_find_encoder) avcodec_find_encoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_frame_make_writable) av_frame_make_writable;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The entry points, loaded on the first call (thread-safe; the library's own
// log silenced once); null when the library or one of its symbols is missing.
// Later calls answer the same without trying again.
const AvCodecLibrary* LoadAvCodecLibrary();

// The system's way to reach them (run time loading or static linking): the
// table, or null.
const AvCodecLibrary* OpenAvCodecLibrary();

}  // namespace zv::platform
