/*
 * Turns interleaved float samples into AAC frames through one libavcodec context. Encode hands a
 * block to SendFrame, CollectPackets moves finished packets into a byte queue through QueueFrame,
 * and WriteQueued passes whole frames from its front to the caller. The queue lets a frame wait
 * when the output buffer is too small for it. A new configuration or a reset closes the context
 * and opens another, which drops the queued frames. After a drain, new samples are refused until
 * the context is reopened.
 */
#include "codec/aac/aac_lc_engine.h"

#include <algorithm>
#include <cstring>

#include "codec/sampling_frequencies.h"
#include "core/adts_header.h"
#include "platform/av_codec_library.h"

namespace zv::codec {

namespace {

constexpr uint32_t kFrameLength = 1024;       // samples per channel in one frame
constexpr uint32_t kMaxChannelBytes = 768;    // 6144 bits: the largest frame of one channel
constexpr uint32_t kMaxBitsPerSample = 6;     // 6144 bits per 1024-sample frame and channel
using core::kAdtsHeaderBytes;
constexpr uint32_t kMaxChannels = 6;
constexpr float kSixteenBitScale = 1.0f / 32768.0f;

// ADTS fixed and variable header, protection absent (bits, most significant first):
//   12 syncword 0xFFF | 1 ID (0 MPEG-4, 1 MPEG-2) | 2 layer 0 | 1 protection_absent 1
//    2 profile (object type - 1) | 4 sampling_frequency_index | 1 private 0
//    3 channel_configuration | 4 original/home/copyright bits 0
//   13 aac_frame_length (header included) | 11 buffer fullness 0x7FF (variable rate)
//    2 raw data blocks in frame - 1 (0)
void WriteAdtsHeader(uint8_t* h, uint32_t mpegVersion, uint32_t objectType, uint32_t rateIndex, uint32_t channels,
                     uint32_t frameLength) {
    h[0] = 0xFF;
    h[1] = static_cast<uint8_t>(0xF1 | ((mpegVersion & 1) << 3));
    // With object type 2, rate index 4, 2 channels and a 775-byte frame, h[2] is 0x50 and h[3] is
    // 0x80; the length's low 11 bits follow as 0x60 in h[4] and 0xE0 at the top of h[5].
    h[2] = static_cast<uint8_t>(((objectType - 1) << 6) | (rateIndex << 2) | (channels >> 2));
    h[3] = static_cast<uint8_t>(((channels & 3) << 6) | (frameLength >> 11));
    h[4] = static_cast<uint8_t>(frameLength >> 3);
    h[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
    h[6] = 0xFC;
}

}  // namespace

std::unique_ptr<CAacLcEngine> CAacLcEngine::Open(uint32_t sampleRate, uint32_t channels, uint32_t* inputSamples,
                                                 uint32_t* maxOutputBytes) {
    const int32_t rateIndex = SamplingFrequencyIndex(sampleRate);
    if (rateIndex < 0 || sampleRate == 0 || channels < 1 || channels > kMaxChannels) return nullptr;
    const platform::AvCodecLibrary* av = platform::LoadAvCodecLibrary();
    if (av == nullptr) return nullptr;
    std::unique_ptr<CAacLcEngine> engine(new CAacLcEngine(*av, sampleRate, channels));
    if (!engine->OpenContext(engine->config_)) return nullptr;
    *inputSamples = kFrameLength * channels;
    *maxOutputBytes = 2 * engine->frame_max_;
    return engine;
}

// frame_max_ must stay declared before queue_, whose size is computed from it: two channels give
// 768 * 2 + 7 = 1543 bytes a frame and 3 * 1543 = 4629 for the queue.
CAacLcEngine::CAacLcEngine(const platform::AvCodecLibrary& av, uint32_t sampleRate, uint32_t channels)
    : av_(av),
      sample_rate_(sampleRate),
      channels_(channels),
      frame_max_(kMaxChannelBytes * channels + kAdtsHeaderBytes),
      queue_(kAacQueuedFrames * frame_max_) {}

CAacLcEngine::~CAacLcEngine() { CloseContext(); }

bool CAacLcEngine::SetConfiguration(const AacEncConfiguration* config) {
    // Checked before the context is closed, so a refused record leaves the running stream alone.
    // At 44100 Hz the bit rate may reach 6 * 44100 = 264600 per channel.
    if (config->aacObjectType != kAacObjectTypeLc || config->inputFormat != kAacInputFloat ||
        config->outputFormat > kAacOutputAdts || config->mpegVersion > 1 ||
        config->bitRate > kMaxBitsPerSample * sample_rate_) {
        pending_config_ = config_;
        return false;
    }
    CloseContext();
    if (!OpenContext(*config)) {
        pending_config_ = config_;
        // Goes back to the last accepted settings; if that fails too, context_ stays null and
        // Encode returns -1.
        OpenContext(config_);
        return false;
    }
    // config may point at pending_config_ itself, so config_ is copied from it first; the other
    // order would overwrite the caller's edits.
    config_ = *config;
    pending_config_ = config_;
    return true;
}

// Expects a closed context, since the three pointers are overwritten without being freed. Failures
// after the allocations go through CloseContext and leave them null.
bool CAacLcEngine::OpenContext(const AacEncConfiguration& config) {
    const AVCodec* codec = av_.avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return false;
    context_ = av_.avcodec_alloc_context3(codec);
    frame_ = av_.av_frame_alloc();
    packet_ = av_.av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        CloseContext();
        return false;
    }
    context_->sample_rate = static_cast<int>(sample_rate_);
    context_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_.av_channel_layout_default(&context_->ch_layout, static_cast<int>(channels_));
    context_->profile = FF_PROFILE_AAC_LOW;
    context_->cutoff = static_cast<int>(config.bandWidth);
    context_->thread_count = 1;
    if (config.bitRate > 0) {
        context_->bit_rate = static_cast<int64_t>(config.bitRate) * channels_;
    } else {
        context_->bit_rate = 0;
        context_->flags |= AV_CODEC_FLAG_QSCALE;
        // quantqual 100 gives FF_QP2LAMBDA itself, which is 118, and 50 gives 59.
        context_->global_quality = static_cast<int>(config.quantqual * FF_QP2LAMBDA / 100);
    }
    AVDictionary* options = nullptr;
    av_.av_dict_set(&options, "aac_ms", config.allowMidside != 0 ? "auto" : "0", 0);
    av_.av_dict_set(&options, "aac_tns", config.useTns != 0 ? "1" : "0", 0);
    av_.av_dict_set(&options, "aac_pns", "0", 0);
    const int opened = av_.avcodec_open2(context_, codec, &options);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_.av_dict_free(&options);
    // The input size reported by Open and the limit in Encode both assume 1024 samples, so another
    // frame size is refused.
    if (opened < 0 || context_->frame_size != static_cast<int>(kFrameLength)) {
        CloseContext();
        return false;
    }
    // Rounds the padding up to whole frames: 1024 samples give 1, 1025 give 2.
    priming_frames_ = static_cast<uint32_t>((std::max(context_->initial_padding, 0) + context_->frame_size - 1) /
                                            context_->frame_size);
    // av_frame_get_buffer sizes the planes from the sample count, format and layout, so these are
    // set first.
    frame_->nb_samples = context_->frame_size;
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = context_->sample_rate;
    if (av_.av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 || av_.av_frame_get_buffer(frame_, 0) < 0) {
        CloseContext();
        return false;
    }
    flushed_ = false;
    queued_bytes_ = 0;
    queued_frames_ = 0;
    return true;
}

// The free calls accept null and reset each pointer to null, so this also works after a partly
// failed open or a second time.
void CAacLcEngine::CloseContext() {
    av_.av_packet_free(&packet_);
    av_.av_frame_free(&frame_);
    av_.avcodec_free_context(&context_);
}

bool CAacLcEngine::ResetCounters() {
    CloseContext();
    return OpenContext(config_);
}

int32_t CAacLcEngine::Encode(const float* samples, uint32_t count, uint8_t* out, uint32_t outSize) {
    if (context_ == nullptr) return -1;
    if (count > 0) {
        if (flushed_ || count % channels_ != 0 || count > kFrameLength * channels_) return -1;
        if (!SendFrame(samples, count)) return -1;
    } else if (!flushed_) {
        // The null frame starts draining and is sent once per context; later calls with count 0
        // only collect and write what remains.
        if (av_.avcodec_send_frame(context_, nullptr) < 0) return -1;
        flushed_ = true;
    }
    if (!CollectPackets()) return -1;
    return WriteQueued(out, outSize);
}

bool CAacLcEngine::SendFrame(const float* samples, uint32_t count) {
    // A short block lowers nb_samples, and av_frame_make_writable may allocate a new buffer of
    // that size, so the full count is restored first.
    frame_->nb_samples = static_cast<int>(kFrameLength);
    if (av_.av_frame_make_writable(frame_) < 0) return false;
    const uint32_t perChannel = count / channels_;
    frame_->nb_samples = static_cast<int>(perChannel);
    for (uint32_t ch = 0; ch < channels_; ++ch) {
        float* plane = reinterpret_cast<float*>(frame_->extended_data[ch]);
        for (uint32_t i = 0; i < perChannel; ++i) plane[i] = samples[i * channels_ + ch] * kSixteenBitScale;
    }
    return av_.avcodec_send_frame(context_, frame_) >= 0;
}

// Moves every packet the engine has ready into the queue.
bool CAacLcEngine::CollectPackets() {
    for (;;) {
        const int received = av_.avcodec_receive_packet(context_, packet_);
        // EAGAIN means the encoder wants more input, EOF that it is drained; both end the loop
        // normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
        if (received < 0) return false;
        const bool queued = QueueFrame(packet_->data, static_cast<uint32_t>(packet_->size));
        av_.av_packet_unref(packet_);
        if (!queued) return false;
    }
}

bool CAacLcEngine::QueueFrame(const uint8_t* data, uint32_t size) {
    const uint32_t header = config_.outputFormat == kAacOutputAdts ? kAdtsHeaderBytes : 0;
    // The payload limit shrinks by the header, so header and data together never exceed
    // frame_max_.
    if (size > frame_max_ - header || queued_frames_ == queued_sizes_.size()) return false;
    const uint32_t frameBytes = size + header;
    if (queue_.size() - queued_bytes_ < frameBytes) return false;
    uint8_t* at = queue_.data() + queued_bytes_;
    if (header != 0) {
        WriteAdtsHeader(at, config_.mpegVersion, config_.aacObjectType,
                        static_cast<uint32_t>(SamplingFrequencyIndex(sample_rate_)), channels_, frameBytes);
    }
    std::memcpy(at + header, data, size);
    queued_bytes_ += frameBytes;
    queued_sizes_[queued_frames_++] = frameBytes;
    return true;
}

// Writes the queued frames in order while whole frames fit.
int32_t CAacLcEngine::WriteQueued(uint8_t* out, uint32_t outSize) {
    uint32_t written = 0;
    size_t frames = 0;
    // written grows only by sizes that fitted, so the subtraction cannot wrap. With frames of 300
    // and 400 bytes and outSize 600, the first is written and the second stays queued.
    while (frames < queued_frames_ && outSize - written >= queued_sizes_[frames]) {
        written += queued_sizes_[frames];
        ++frames;
    }
    if (written == 0) return 0;
    std::memcpy(out, queue_.data(), written);
    std::memmove(queue_.data(), queue_.data() + written, queued_bytes_ - written);
    queued_bytes_ -= written;
    std::copy(queued_sizes_.begin() + static_cast<std::ptrdiff_t>(frames),
              queued_sizes_.begin() + static_cast<std::ptrdiff_t>(queued_frames_), queued_sizes_.begin());
    queued_frames_ -= frames;
    return static_cast<int32_t>(written);
}

}  // namespace zv::codec
