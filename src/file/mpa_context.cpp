#include "file/mpa_context.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "file/mpa_status.h"
#include "platform/mpeg/id3v2_tag.h"
#include "platform/mpeg/xing_header.h"

namespace zv::file {

CMpaContext::CMpaContext(const MpaCallbacks& callbacks, void* user) : input_(callbacks, user) {}

CMpaContext::~CMpaContext() {
    if (closeHook_ != nullptr) closeHook_(closeHandle_);
}

int32_t CMpaContext::Start() {
    if (started_) return MPA_OK;
    if (startFailed_) return MPA_ERR_STREAM;
    SkipId3v2();
    finder_.Reset(input_.GetPosition());
    if (!FindFrame()) {
        startFailed_ = true;
        return MPA_ERR_STREAM;
    }
    info_.Set(pending_, input_.GetLength());
    framePending_ = true;
    started_ = true;
    return MPA_OK;
}

void CMpaContext::SkipId3v2() {
    std::array<uint8_t, platform::kId3v2HeaderBytes> header{};
    const size_t mark = input_.Mark();
    const int32_t got = input_.Read(header.data(), static_cast<int32_t>(header.size()));
    const auto body = platform::Id3v2BodyLength(header.data(), got > 0 ? static_cast<size_t>(got) : 0);
    input_.ReleaseMark(mark, !body);
    // A body that runs past the input ends at its end; the finder then finds nothing.
    if (body) input_.Skip(static_cast<int32_t>(*body));
}

bool CMpaContext::FindFrame() {
    std::array<uint8_t, kReadBytes> piece;
    while (!finder_.NextFrame(&pending_)) {
        const auto room = static_cast<int32_t>(std::min<size_t>(finder_.Room(), piece.size()));
        if (finder_.GaveUp() || finder_.InputEnded() || room == 0) return false;
        const int32_t got = input_.Read(piece.data(), room);
        if (got > 0) finder_.Feed(piece.data(), static_cast<size_t>(got));
        if (got < room) finder_.EndInput();
    }
    return true;
}

int32_t CMpaContext::Decode(uint8_t* buffer, int32_t size, int32_t* bytes) {
    *bytes = 0;
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    const bool counting = buffer == nullptr;
    for (;;) {
        if (outputCount_ > outputTaken_) {
            size_t count = outputCount_ - outputTaken_;
            if (!counting) count = std::min(count, static_cast<size_t>(std::max(size, 0)));
            count -= count % bytesPerSampleFrame_;
            if (!counting) std::memcpy(buffer, reinterpret_cast<const uint8_t*>(output_.data()) + outputTaken_, count);
            outputTaken_ += count;
            *bytes = static_cast<int32_t>(count);
            currentTime_ = bufferStartTime_ +
                           static_cast<double>(outputTaken_ / bytesPerSampleFrame_) * 1000.0 / currentRate_;
            return MPA_OK;
        }
        const int32_t next = TakeNextFrame(counting);
        if (next != MPA_OK) return next;
    }
}

int32_t CMpaContext::TakeNextFrame(bool counting) {
    if (!framePending_ && FindFrame()) framePending_ = true;
    if (!framePending_) {
        if (finder_.GaveUp()) return MPA_ERR_STREAM;
        if (input_.IsEof()) return finder_.Synchronised() ? MPA_END : MPA_ERR_STREAM;
        if (input_.GetError() != 0) return input_.GetError();
        return MPA_ERR_INTERNAL;
    }
    framePending_ = false;
    const platform::MpaFrameHeader& header = pending_.header;
    const int channels = header.Channels();
    const size_t frameSamples = size_t{header.samplesPerFrame} * static_cast<size_t>(channels);
    if (counting) {
        decoderResetPending_ = true;
        const bool infoFrame = pending_.position == info_.FirstFrameOffset() &&
                               platform::HasInfoTag(header, pending_.data, pending_.length);
        ProcessFrame(infoFrame ? 0 : frameSamples, channels, header.sampleRate);
        return MPA_OK;
    }
    if (decoderResetPending_) {
        decoder_.Reset();
        decoderResetPending_ = false;
    }
    size_t samples = 0;
    switch (decoder_.Decode(pending_, output_.data(), output_.size(), &samples)) {
        case platform::CMpg123FrameDecoder::Result::kAudio:
        case platform::CMpg123FrameDecoder::Result::kNoAudio:
            break;
        case platform::CMpg123FrameDecoder::Result::kFailed:
            // Silence in its place keeps the audio and the time in step.
            samples = frameSamples;
            std::fill_n(output_.begin(), samples, int16_t{0});
            break;
    }
    ProcessFrame(samples, channels, header.sampleRate);
    return MPA_OK;
}

void CMpaContext::SetFormat(int channels, uint32_t rate) {
    currentChannels_ = channels;
    currentRate_ = rate;
    format_.sampleType = 0;
    format_.samplesPerSec = static_cast<int32_t>(rate);
    format_.channels = channels;
    bytesPerSampleFrame_ = 2 * static_cast<size_t>(channels);
}

void CMpaContext::ProcessFrame(size_t samples, int channels, uint32_t rate) {
    if (firstFrame_) {
        SetFormat(channels, rate);
        firstFrame_ = false;
    }
    const size_t perChannel = samples / static_cast<size_t>(channels);
    bufferStartTime_ = frameEndTime_;
    frameEndTime_ += static_cast<double>(perChannel) * 1000.0 / rate;
    if (channels != currentChannels_ || rate != currentRate_) SetFormat(channels, rate);
    outputCount_ = samples * 2;
    outputTaken_ = 0;
}

int32_t CMpaContext::SeekToTime(int32_t timeMs) {
    if (!input_.CanSeek()) return MPA_ERR_NOSEEK;
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    const auto position = info_.BytePosition(timeMs);
    if (!position) return MPA_ERR_NOSEEK;
    if (!input_.Seek(*position)) return MPA_ERR_SEEK;
    finder_.Reset(*position);
    decoder_.Reset();
    decoderResetPending_ = false;
    framePending_ = false;
    outputCount_ = outputTaken_ = 0;
    currentTime_ = bufferStartTime_ = frameEndTime_ = timeMs;
    return MPA_OK;
}

int32_t CMpaContext::Duration(int32_t* timeMs) {
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    *timeMs = info_.Duration();
    return MPA_OK;
}

int32_t CMpaContext::Time() const {
    return static_cast<int32_t>(std::clamp<double>(currentTime_, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace zv::file
