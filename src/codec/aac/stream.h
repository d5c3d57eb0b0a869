// AAC conversion stream: the base of the encoding and decoding streams that
// the AAC codec object converts through.
#pragma once

#include <cstdint>

#include "zidovave/zidovave.h"

namespace zv::codec {

// Multimedia result codes answered by the streams.
enum StreamResult : int32_t { kStreamOk = 0, kStreamError = 1, kStreamNotSupported = 8 };

// Direction of a size query.
enum SizeDirection : uint32_t { kSizeBySource = 0, kSizeByDestination = 1 };

class stream {
public:
    virtual ~stream();

    // By source: *srcBytes given (may be raised to a minimum), *dstBytes
    // written; by destination the other way round.
    virtual int32_t size(uint32_t* srcBytes, uint32_t* dstBytes, uint32_t direction) = 0;

    // One conversion of the header's source into its destination; writes the
    // two used lengths.
    virtual int32_t convert(ACMSTREAMHEADER* header) = 0;

    // False when the stream's library instance could not be set up.
    virtual bool hasHandle() const = 0;

protected:
    // A non-negative estimate truncated toward zero, held to the 32-bit range
    // (a division by a zero rate gives the largest count).
    static uint32_t TruncateCount(double value);
};

}  // namespace zv::codec
