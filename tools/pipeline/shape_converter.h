// PCM from one shape to another through the library's PCM converter,
// delivering exactly the length of the input at the output rate: the
// converter's resampler holds samples back, so Finish feeds it silence and
// cuts the output there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "codec_stream.h"
#include "pcm_shape.h"

namespace zv::tool {

class ShapeConverter {
public:
    ShapeConverter(const PcmShape& from, const PcmShape& to);

    void Push(const uint8_t* pcm, size_t length, const ByteSink& sink);
    void Finish(const ByteSink& sink);

private:
    void Deliver(const uint8_t* bytes, size_t length, const ByteSink& sink);

    PcmShape from_, to_;
    CodecStream stream_;
    uint64_t inputBytes_ = 0;
    uint64_t outputBytes_ = 0;
    uint64_t outputLimit_ = UINT64_MAX;
};

}  // namespace zv::tool
