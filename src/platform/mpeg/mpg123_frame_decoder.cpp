#include "platform/mpeg/mpg123_frame_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/mpeg/xing_header.h"

namespace zv::platform {

namespace {

// Flags replace the library's defaults, so gapless trimming and automatic
// resampling are off; the info frame is recognised here, not in the library.
constexpr long kFlags =
    MPG123_QUIET | MPG123_NO_RESYNC | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME | MPG123_NO_PEEK_END;
// Bytes that no header starts with, fed before a frame after a gap.
constexpr std::array<uint8_t, 4> kJunk{};
// The library's resynchronisation, allowed only over those bytes.
constexpr long kResyncLimit = 1024;
constexpr uint8_t kNoCrcBit = 0x01;           // header byte 1: protection_bit
constexpr uint8_t kModeExtensionBits = 0x30;  // header byte 3

// Subband limit of layer II (ISO/IEC 11172-3 Table 3-B.2) by sampling
// frequency and bit rate per channel; 30 at the lower frequencies.
uint32_t LayerTwoSubbandLimit(const MpaFrameHeader& header) {
    if (!header.mpeg1) return 30;
    const uint32_t perChannel = header.bitrateKbps / static_cast<uint32_t>(header.Channels());
    if (perChannel <= 48) return header.sampleRate == 32000 ? 12 : 8;
    if (perChannel <= 80 || header.sampleRate == 48000) return 27;
    return 30;
}

// A layer II joint-stereo frame whose intensity bound (mode extension,
// header byte 3 bits 5-4: 4, 8, 12 or 16 subbands) lies past the subband
// limit is malformed; the library would complain of it on the standard error.
bool IntensityBoundFits(const MpaFrame& frame) {
    const uint8_t mode = frame.data[3] >> 6;
    if (frame.header.layer != 2 || mode != 1) return true;
    const uint32_t bound = 4 * ((frame.data[3] >> 4 & 3) + 1u);
    return bound <= LayerTwoSubbandLimit(frame.header);
}

// The library's own resynchronisation off (the finder does it), or allowed
// over a few bytes.
bool SetResync(mpg123_handle* handle, bool allowed) {
    return mpg123_param(handle, MPG123_FLAGS, allowed ? kFlags & ~MPG123_NO_RESYNC : kFlags, 0) == MPG123_OK &&
           mpg123_param(handle, MPG123_RESYNC_LIMIT, allowed ? kResyncLimit : 0, 0) == MPG123_OK;
}

mpg123_handle* NewHandle() {
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (!initialised) throw std::bad_alloc();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) throw std::bad_alloc();
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    bool ok = SetResync(handle, false) && mpg123_format_none(handle) == MPG123_OK;
    for (size_t i = 0; ok && i < rateCount; ++i) {
        ok = mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    }
    if (!ok) {
        mpg123_delete(handle);
        throw std::bad_alloc();
    }
    return handle;
}

}  // namespace

CMpg123FrameDecoder::CMpg123FrameDecoder() : handle_(NewHandle()) {}

CMpg123FrameDecoder::~CMpg123FrameDecoder() { mpg123_delete(handle_); }

void CMpg123FrameDecoder::Reset() {
    // Closing the stream clears every frame buffer of the decoder.
    if (open_) mpg123_close(handle_);
    open_ = false;
    leading_ = true;
}

CMpg123FrameDecoder::Result CMpg123FrameDecoder::Decode(const MpaFrame& frame, int16_t* samples, size_t capacity,
                                                        size_t* count) {
    *count = 0;
    const bool leading = leading_;
    const bool gap = !leading && frame.afterGap;
    leading_ = false;
    if (leading && HasInfoTag(frame.header, frame.data, frame.length)) return Result::kNoAudio;
    if (!IntensityBoundFits(frame) || frame.length > silentFrame_.size()) return Result::kFailed;
    // A decoder opened afresh has no reservoir or history to lose.
    const bool afterGap = gap && open_;
    const bool fed = afterGap ? FeedAfterGap(frame)
                              : (open_ || Open(frame)) && mpg123_feed(handle_, frame.data, frame.length) == MPG123_OK;
    const uint8_t* audio = nullptr;
    size_t bytes = 0;
    const bool decoded = fed && DecodeFed(&audio, &bytes);
    if (afterGap) SetResync(handle_, false);
    // A frame gives all its samples or counts as failed.
    const size_t expected = size_t{frame.header.samplesPerFrame} * static_cast<size_t>(frame.header.Channels());
    if (decoded && bytes == expected * 2 && expected <= capacity) {
        std::memcpy(samples, audio, bytes);
        *count = expected;
        return Result::kAudio;
    }
    // Whatever the library kept of a frame it could not decode goes with its state.
    Reset();
    leading_ = false;
    return Result::kFailed;
}

bool CMpg123FrameDecoder::Open(const MpaFrame& frame) {
    if (frame.header.layer == 3) ClearScratch(frame);
    open_ = mpg123_open_feed(handle_) == MPG123_OK;
    return open_;
}

// libmpg123 leaves entries of its layer III scratch unwritten when it
// dequantises some damaged mixed blocks, and the IMDCT carries them into
// the next frame. A silent frame of the stream's layout, decoded first,
// writes the whole scratch, so such frames give the same samples in every
// process and after every reset.
void CMpg123FrameDecoder::ClearScratch(const MpaFrame& frame) {
    std::fill_n(silentFrame_.begin(), frame.length, uint8_t{0});
    std::copy_n(frame.data, kMpaHeaderBytes, silentFrame_.begin());
    silentFrame_[1] |= kNoCrcBit;
    silentFrame_[3] &= static_cast<uint8_t>(~kModeExtensionBits);
    if (mpg123_open_feed(handle_) != MPG123_OK) return;
    const uint8_t* audio = nullptr;
    size_t bytes = 0;
    if (mpg123_feed(handle_, silentFrame_.data(), frame.length) == MPG123_OK) DecodeFed(&audio, &bytes);
    mpg123_close(handle_);
}

// The bytes of a gap were passed over before the frame: junk in front of it
// lets the library resynchronise as it does after junk in a stream, which
// empties its bit reservoir (a frame whose main data began in the gap gives
// silence) and starts the synthesis anew, as the mpg123 tool does. The
// caller turns resynchronising off again once the frame is decoded.
bool CMpg123FrameDecoder::FeedAfterGap(const MpaFrame& frame) {
    return SetResync(handle_, true) && mpg123_feed(handle_, kJunk.data(), kJunk.size()) == MPG123_OK &&
           mpg123_feed(handle_, frame.data, frame.length) == MPG123_OK;
}

// Decodes the frame fed; its samples stay in the library's buffer.
bool CMpg123FrameDecoder::DecodeFed(const uint8_t** audio, size_t* bytes) {
    // The first call after opening announces the output format.
    for (int call = 0; call < 2; ++call) {
        off_t number = 0;
        unsigned char* out = nullptr;
        *bytes = 0;
        const int status = mpg123_decode_frame(handle_, &number, &out, bytes);
        if (status == MPG123_NEW_FORMAT) continue;
        *audio = out;
        return status == MPG123_OK;
    }
    return false;
}

}  // namespace zv::platform
