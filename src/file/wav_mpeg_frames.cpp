/*
 * Finds the MPEG audio frames in a data chunk so that a frame number can be turned into a byte
 * offset. Index runs once over the data, feeding a frame finder block by block and recording frame
 * positions. Position then starts at the nearest recorded entry and walks the headers from there,
 * using the finder that Index left in walker_, so Index has to succeed first.
 */
#include "file/wav_mpeg_frames.h"

#include <algorithm>
#include <vector>

#include "platform/acm/mp3_decoder_driver.h"
#include "platform/mpeg/xing_header.h"

namespace zv::file {

namespace {

// The data is indexed from reads of this size.
constexpr uint32_t kIndexReadBytes = 64 * 1024;
// 1000 bits are 125 bytes: 128 kbit/s gives 16000 bytes per second.
constexpr uint32_t kBytesPerKbit = 125;

}  // namespace

void CWavMpegFrames::Clear() {
    index_.Clear();
    preroll_ = firstByteRate_ = 0;
}

bool CWavMpegFrames::Index(const WAVEFORMATEX& record, uint64_t size, const DataReader& read) {
    Clear();
    platform::MpaFrameHeader stream;
    if (!platform::Mp3DecoderDriver::LowestBitrateHeader(record.nSamplesPerSec, record.nChannels, &stream)) {
        return false;
    }
    platform::CMpaFrameFinder finder;
    finder.AcceptOnly(stream);
    std::vector<uint8_t> block(kIndexReadBytes);
    // The finder has taken the first `at` of the block's `held` bytes, and `done` counts all bytes
    // read, so the next unfed byte lies at done - (held - at).
    uint32_t held = 0, at = 0;
    uint64_t done = 0;
    platform::MpaFrame frame;
    bool first = true;
    for (;;) {
        if (finder.NextFrame(&frame)) {
            if (first) {
                preroll_ = platform::MpaPrerollFrames(frame.header);
                firstByteRate_ = frame.header.bitrateKbps * kBytesPerKbit;
            }
            // An info tag frame carries no audio and is left out, which makes the frame after it
            // number 0.
            if (!first || !platform::HasInfoTag(frame.header, frame.data, frame.length)) index_.Add(frame.position);
            first = false;
            continue;
        }
        if (finder.InputEnded()) break;
        // No stream in the last window: the driver searches the bytes after it.
        if (finder.GaveUp()) finder.Reset(static_cast<int64_t>(done - (held - at)));
        if (at == held) {
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block.size(), size - done));
            // A failed read ends the input like the end of the data does: the frames found so far
            // stay indexed.
            if (want == 0 || !read(done, block.data(), want, &held) || held == 0) {
                finder.EndInput();
                continue;
            }
            done += held;
            at = 0;
        }
        // The finder may have room for less than the block holds; the rest waits for the next
        // round.
        at += static_cast<uint32_t>(finder.Feed(block.data() + at, std::min<size_t>(held - at, finder.Room())));
    }
    index_.Finish();
    walker_ = finder;
    return true;
}

bool CWavMpegFrames::Position(uint32_t frame, uint64_t size, const DataReader& read, int64_t* position) {
    // Frame 70 starts from the entry for frame 64, and the loop finds frames 64 to 70.
    const CMpaFrameIndex::Entry entry = index_.EntryAtOrBefore(frame);
    walker_.ResetAtFrame(entry.position);
    std::vector<uint8_t> piece(platform::CMpaFrameFinder::kMaxFeedBytes);
    uint64_t done = static_cast<uint64_t>(entry.position);
    platform::MpaFrame found;
    for (uint32_t n = entry.frame; n <= frame;) {
        if (walker_.NextFrame(&found)) {
            *position = found.position;
            ++n;
            continue;
        }
        // The data ended before the frame was reached; *position may then hold an earlier frame's
        // offset.
        if (walker_.GaveUp() || walker_.InputEnded()) return false;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(walker_.Room(), size - done));
        uint32_t got = 0;
        if (want == 0 || !read(done, piece.data(), want, &got) || got == 0) {
            walker_.EndInput();
            continue;
        }
        walker_.Feed(piece.data(), got);
        done += got;
    }
    return true;
}

}  // namespace zv::file
