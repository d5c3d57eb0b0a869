// Base of the drivers that convert fixed source blocks, each into at most a
// fixed number of destination bytes (ADPCM blocks, companded bytes, code
// groups). A block cut by the end of an input waits here for the next input
// unless the caller keeps it (whole blocks only); the end flag converts it
// as it stands.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/acm_driver.h"

namespace zv::platform {

class BlockDriver : public AcmDriver {
public:
    bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const override;
    bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const override;
    void Reset() override;
    bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) final;

protected:
    BlockDriver(uint32_t srcBlock, uint32_t dstBlock) : srcBlock_(srcBlock), dstBlock_(dstBlock) {}

    // Converts one block of srcBlock bytes, or a shorter last one, into at
    // most dstBlock bytes; returns the bytes written.
    virtual uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) = 0;
    // Converts `count` consecutive whole blocks; block by block unless a
    // driver does it at once.
    virtual uint32_t ConvertBlocks(const uint8_t* blocks, uint32_t count, uint8_t* out);
    // Most bytes that a block cut to `length` bytes converts to.
    virtual uint32_t CutBlockOutput(uint32_t) const { return dstBlock_; }
    // Forgets the state carried from block to block.
    virtual void ResetState() {}

    uint32_t srcBlock() const { return srcBlock_; }

private:
    void Emit(AcmBuffers& io, const uint8_t* block, uint32_t length);

    const uint32_t srcBlock_;
    const uint32_t dstBlock_;
    std::vector<uint8_t> partial_;  // start of a block cut by the end of an input
};

}  // namespace zv::platform
