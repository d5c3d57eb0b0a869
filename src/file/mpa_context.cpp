/*
 * Turns the input into PCM one frame at a time. Start runs once, on the first call that needs the
 * stream: it passes leading tags, builds the index where the input allows it and leaves the first
 * frame in pending_. Decode hands out what is left of the output frame and calls TakeNextFrame
 * when that is used up; TakeNextFrame draws on FindFrame, which feeds the finder from the input.
 * Seeking drops pending output and puts input, finder, decoder and the time fields at the new
 * place together.
 */
#include "file/mpa_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "file/mpa_status.h"
#include "platform/mpeg/id3v2_tag.h"
#include "platform/mpeg/trailing_tags.h"
#include "platform/mpeg/xing_header.h"

namespace zv::file {

CMpaContext::CMpaContext(const MpaCallbacks& callbacks, void* user) : input_(callbacks, user) {}

CMpaContext::~CMpaContext() {
    // The hook may close what the callbacks read from; input_ is not used after this.
    if (closeHook_ != nullptr) closeHook_(closeHandle_);
}

namespace {

// Milliseconds of whole frames of a stream, unrounded.
double FramesToMs(uint64_t frames, const platform::MpaFrameHeader& header) {
    // samplesPerFrame counts one channel: 100 frames of 1152 samples at 48000 Hz last 2400 ms.
    return static_cast<double>(frames) * header.samplesPerFrame * 1000.0 / header.sampleRate;
}

}  // namespace

int32_t CMpaContext::Start() {
    if (started_) return MPA_OK;
    // A failed start has already consumed input, so it is not tried again and later calls get the
    // same status.
    if (startFailed_) return MPA_ERR_STREAM;
    SkipId3v2Tags();
    const int64_t start = input_.GetPosition();
    const int64_t length = input_.GetLength();
    // Indexed only when the input seeks to its end and back.
    const bool indexable = input_.CanSeek() && length >= 0 && input_.Seek(length) && input_.Seek(start);
    // A failed trial seek just means no index. Left in place, its error could later be reported as
    // a decoding error.
    input_.ClearError();
    if (indexable) {
        FindAudioEnd(start);
        BuildIndex(start);
        if (!input_.Seek(start)) {
            startFailed_ = true;
            return MPA_ERR_STREAM;
        }
    }
    finder_.Reset(start);
    inputDone_ = false;
    if (!FindFrame(finder_, &pending_)) {
        startFailed_ = true;
        return MPA_ERR_STREAM;
    }
    info_.Set(pending_, audioEnd_ >= 0 ? audioEnd_ : length);
    prerollFrames_ = platform::MpaPrerollFrames(pending_.header);
    framePending_ = true;
    started_ = true;
    return MPA_OK;
}

void CMpaContext::SkipId3v2Tags() {
    while (SkipId3v2()) {
    }
}

bool CMpaContext::SkipId3v2() {
    std::array<uint8_t, platform::kId3v2HeaderBytes> header{};
    const size_t mark = input_.Mark();
    const int32_t got = input_.Read(header.data(), static_cast<int32_t>(header.size()));
    const auto length = platform::Id3v2TagLength(header.data(), got > 0 ? static_cast<size_t>(got) : 0);
    // When the bytes are no tag they are given back, since they may be the start of the first
    // frame.
    input_.ReleaseMark(mark, !length);
    if (!length) return false;
    // A body that runs past the input ends at its end; the finder then finds nothing.
    const int64_t body = *length - platform::kId3v2HeaderBytes;
    return input_.Skip(static_cast<int32_t>(body)) == body && !input_.IsEof();
}

void CMpaContext::FindAudioEnd(int64_t start) {
    const int64_t length = input_.GetLength();
    audioEnd_ = platform::AudioEndBeforeTrailingTags(start, length, [this](int64_t at, uint8_t* buffer, size_t count) {
        return input_.Seek(at) && input_.Read(buffer, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
    });
    // Only tags found bound the reading; a length that the input does not
    // hold leaves it to the end of the input.
    readLimit_ = audioEnd_ < length ? audioEnd_ : -1;
    input_.ClearError();
}

void CMpaContext::BuildIndex(int64_t start) {
    index_.Clear();
    indexed_ = false;
    if (!input_.Seek(start)) return;
    platform::CMpaFrameFinder finder;
    finder.Reset(start);
    inputDone_ = false;
    platform::MpaFrame frame;
    bool first = true;
    while (FindFrame(finder, &frame)) {
        if (first) indexHeader_ = frame.header;
        // The leading "Xing"/"Info" frame holds no audio.
        if (!first || !platform::HasInfoTag(frame.header, frame.data, frame.length)) index_.Add(frame.position);
        first = false;
    }
    const double ms = FramesToMs(index_.Frames(), indexHeader_);
    // A pass that stopped short of the audio's end would give too small a duration, so its index
    // is dropped and the estimates of info_ serve instead. The time must also fit the int32_t it
    // is stored in.
    const bool whole =
        input_.GetError() == 0 && input_.GetPosition() == audioEnd_ && ms < std::numeric_limits<int32_t>::max();
    if (!whole || index_.Frames() == 0) {
        index_.Clear();
        return;
    }
    index_.Finish();
    indexed_ = true;
    indexDuration_ = static_cast<int32_t>(ms);
}

bool CMpaContext::FindFrame(platform::CMpaFrameFinder& finder, platform::MpaFrame* frame) {
    std::array<uint8_t, kReadBytes> piece;
    while (!finder.NextFrame(frame)) {
        if (finder.GaveUp() || finder.InputEnded()) return false;
        int64_t room = static_cast<int64_t>(std::min<size_t>(finder.Room(), piece.size()));
        // Keeps trailing tags away from the finder: with a limit of 10000 and the input at 8192,
        // at most 1808 bytes are read.
        if (readLimit_ >= 0) room = std::min(room, std::max<int64_t>(readLimit_ - input_.GetPosition(), 0));
        if (room == 0) {
            if (readLimit_ < 0 || input_.GetPosition() < readLimit_) return false;
            // At the limit the finder is told of the end and asked once more, as it may still hold
            // a last frame. No room before the limit means the finder itself is full, and the
            // search fails.
            finder.EndInput();
            inputDone_ = true;
            continue;
        }
        const int32_t got = input_.Read(piece.data(), static_cast<int32_t>(room));
        if (got > 0) finder.Feed(piece.data(), static_cast<size_t>(got));
        // A short read and a failed one (-1) both end the finder's input; TakeNextFrame tells them
        // apart by the state of input_.
        if (got < room) finder.EndInput();
    }
    return true;
}

int32_t CMpaContext::Decode(uint8_t* buffer, int32_t size, int32_t* bytes) {
    *bytes = 0;
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    const bool counting = buffer == nullptr;
    for (;;) {
        // A frame may yield no samples, in which case the loop goes on to the next one.
        if (outputCount_ > outputTaken_) {
            size_t count = outputCount_ - outputTaken_;
            if (!counting) count = std::min(count, static_cast<size_t>(std::max(size, 0)));
            // Sample frames are not split: a 10-byte buffer for 16-bit stereo gets 8 bytes. A
            // buffer smaller than one sample frame gets 0 bytes with MPA_OK, and the output stays
            // where it was.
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
    // Start leaves the first frame pending, so it is taken here without a new search.
    if (!framePending_ && FindFrame(finder_, &pending_)) framePending_ = true;
    if (!framePending_) {
        if (finder_.GaveUp()) return MPA_ERR_STREAM;
        // An end is a normal one if the finder had synchronised; otherwise the input held no
        // usable stream. inputDone_ covers audio that stops before trailing tags, where the input
        // does not meet its own end.
        if (input_.IsEof() || inputDone_) return finder_.Synchronised() ? MPA_END : MPA_ERR_STREAM;
        if (input_.GetError() != 0) return input_.GetError();
        return MPA_ERR_INTERNAL;
    }
    framePending_ = false;
    const platform::MpaFrameHeader& header = pending_.header;
    const int channels = header.Channels();
    const size_t frameSamples = size_t{header.samplesPerFrame} * static_cast<size_t>(channels);
    if (counting) {
        // A counted frame bypasses the decoder, whose state then no longer fits the stream. The
        // next frame really decoded resets it first.
        decoderResetPending_ = true;
        // The leading info frame counts as zero samples, as it carries no audio.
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
    // Times add up from frame to frame: each output frame begins where the last one ended, at its
    // own rate. 2304 stereo samples are 1152 per channel, or 24 ms at 48000 Hz, and fill 4608
    // bytes.
    bufferStartTime_ = frameEndTime_;
    frameEndTime_ += static_cast<double>(perChannel) * 1000.0 / rate;
    if (channels != currentChannels_ || rate != currentRate_) SetFormat(channels, rate);
    outputCount_ = samples * 2;
    outputTaken_ = 0;
}

void CMpaContext::ClearOutput() {
    // Both callers reset the decoder themselves, so a reset still owed is dropped.
    decoderResetPending_ = false;
    framePending_ = false;
    inputDone_ = false;
    outputCount_ = outputTaken_ = 0;
}

int32_t CMpaContext::SeekToTime(int32_t timeMs) {
    if (!input_.CanSeek()) return MPA_ERR_NOSEEK;
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    if (indexed_) {
        if (timeMs < 0) return MPA_ERR_NOSEEK;
        if (timeMs >= indexDuration_) return SeekToFrame(index_.Frames());
        const double sample = std::floor(timeMs * static_cast<double>(indexHeader_.sampleRate) / 1000);
        // Rounds down to the frame holding the sample: 1000 ms at 44100 Hz is sample 44100, which
        // with 1152 samples per frame lies in frame 38.
        return SeekToFrame(static_cast<uint32_t>(sample / indexHeader_.samplesPerFrame));
    }
    const auto position = info_.BytePosition(timeMs);
    if (!position) return MPA_ERR_NOSEEK;
    if (!input_.Seek(*position)) return MPA_ERR_SEEK;
    finder_.Reset(*position);
    decoder_.Reset();
    ClearOutput();
    // Without an index the exact time at the byte position is unknown, so the time asked for is
    // taken as reached.
    currentTime_ = bufferStartTime_ = frameEndTime_ = timeMs;
    return MPA_OK;
}

// Lands on the frame: the frames of its reservoir and history before it are
// decoded and dropped, those before them only found. Past the last frame
// the stream has ended.
int32_t CMpaContext::SeekToFrame(uint32_t frame) {
    ClearOutput();
    decoder_.Reset();
    if (frame >= index_.Frames()) {
        finder_.ResetAtFrame(audioEnd_);
        // The input is not moved here, so the finder must be closed or it would be fed from the
        // old place.
        finder_.EndInput();
        inputDone_ = true;
        currentTime_ = bufferStartTime_ = frameEndTime_ = indexDuration_;
        return MPA_OK;
    }
    // For frame 100 with a preroll of 10, first is 90. If the nearest index entry is frame 64,
    // frames 64 to 89 are just found and 90 to 99 decoded. Near the start, first stays at 0
    // instead of wrapping round.
    const uint32_t first = frame > prerollFrames_ ? frame - prerollFrames_ : 0;
    const CMpaFrameIndex::Entry entry = index_.EntryAtOrBefore(first);
    if (!input_.Seek(entry.position)) return MPA_ERR_SEEK;
    finder_.ResetAtFrame(entry.position);
    for (uint32_t n = entry.frame; n < frame && FindFrame(finder_, &pending_); ++n) {
        size_t samples = 0;
        if (n >= first) decoder_.Decode(pending_, output_.data(), output_.size(), &samples);
    }
    // The time is that of the frame's start, not the time asked. The output counts are still zero
    // and no frame is pending, so the preroll is not delivered and the next decode takes this
    // frame.
    currentTime_ = bufferStartTime_ = frameEndTime_ = FramesToMs(frame, indexHeader_);
    return MPA_OK;
}

int32_t CMpaContext::Duration(int32_t* timeMs) {
    const int32_t status = Start();
    if (status != MPA_OK) return status;
    *timeMs = indexed_ ? indexDuration_ : info_.Duration();
    return MPA_OK;
}

int32_t CMpaContext::Time() const {
    // Clamped because converting a double outside the int32_t range is undefined.
    return static_cast<int32_t>(std::clamp<double>(currentTime_, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

}  // namespace zv::file
