// The frames of MPEG audio in a WAV "data" chunk (MPEGLAYER3WAVEFORMAT), as
// the MP3 driver finds them: only frames of the record's layer, rate and
// channels, a fresh search after a window without any. One pass over their
// headers keeps the data offset of one frame in 32 (a leading "Xing"/"Info"
// frame holds no audio and is not counted); a seek walks the headers on
// from the nearest kept frame with a finder locked on the stream.
#pragma once

#include <cstdint>

#include "file/mpa_frame_index.h"
#include "file/source_units.h"
#include "platform/mpeg/mpa_frame_finder.h"
#include "platform/mpeg/mpa_frame_header.h"
#include "zidovave/zidovave.h"

namespace zv::file {

class CWavMpegFrames {
public:
    // Indexes the frames of `size` bytes of data; false when no MPEG
    // version has the record's rate.
    bool Index(const WAVEFORMATEX& record, uint64_t size, const DataReader& read);
    void Clear();

    uint32_t Frames() const { return index_.Frames(); }
    // Frames whose bit reservoir and history a frame needs before it.
    uint32_t Preroll() const { return preroll_; }
    // Bit rate of the first frame in bytes per second; 0 without frames.
    uint32_t FirstByteRate() const { return firstByteRate_; }
    // The data offset of audio frame `frame`; false when the walk does not
    // reach it.
    bool Position(uint32_t frame, uint64_t size, const DataReader& read, int64_t* position);

private:
    CMpaFrameIndex index_;
    platform::CMpaFrameFinder walker_;  // locked on the stream by the pass
    uint32_t preroll_ = 0;
    uint32_t firstByteRate_ = 0;
};

}  // namespace zv::file
