// Base of the drivers that convert fixed source blocks, each into at most a
// fixed number of destination bytes (ADPCM blocks, companded bytes, code
// groups). A block cut by the end of an input waits here for the next input
// unless the caller keeps it (whole blocks only); the end flag converts it
// as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/acm/acm_driver.h"

namespace zv::platform {

class BlockDriver : public AcmDriver {
public:
    bool DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const override;
    bool SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const override;
    void Reset() override;
    bool Convert(AcmBuffers& io, bool wholeBlocks, bool end) final;

protected:
    // `runBlocks`: whole blocks that one ConvertBlock call may take.
    BlockDriver(uint32_t srcBlock, uint32_t dstBlock, uint32_t runBlocks = 1)
        : srcBlock_(srcBlock), dstBlock_(dstBlock), runBlocks_(runBlocks) {}

    // Converts a run of up to runBlocks whole blocks of srcBlock bytes, or
    // one shorter last block, into at most dstBlock bytes a block; returns
    // the bytes written.
    virtual uint32_t ConvertBlock(const uint8_t* block, uint32_t length, uint8_t* out) = 0;
    // Most bytes that a block cut to `length` bytes converts to.
    virtual uint32_t CutBlockOutput(uint32_t) const { return dstBlock_; }
    // Forgets the state carried from block to block.
    virtual void ResetState() {}
    // A block cut by the end of an input waits for its rest.
    bool HoldsPartialBlock() const { return !partial_.empty(); }

    // A decoder whose whole state is the object itself, copied out between
    // whole blocks (none while a cut block waits) and put back.
    template <typename Decoder>
    struct CopiedState final : AcmDriverState {
        explicit CopiedState(const Decoder& d) : decoder(d) {}
        size_t Bytes() const override { return sizeof(*this); }
        Decoder decoder;
    };
    template <typename Decoder>
    std::unique_ptr<AcmDriverState> SaveCopy(const Decoder& decoder) const {
        if (HoldsPartialBlock()) return nullptr;
        return std::make_unique<CopiedState<Decoder>>(decoder);
    }
    template <typename Decoder>
    bool RestoreCopy(const AcmDriverState* state, Decoder* decoder) {
        Reset();
        if (state == nullptr) return true;
        const auto* saved = dynamic_cast<const CopiedState<Decoder>*>(state);
        if (saved == nullptr) return false;
        *decoder = saved->decoder;
        return true;
    }

private:
    void Emit(AcmBuffers& io, const uint8_t* block, uint32_t length);

    const uint32_t srcBlock_;
    const uint32_t dstBlock_;
    const uint32_t runBlocks_;
    std::vector<uint8_t> partial_;  // start of a block cut by the end of an input
};

}  // namespace zv::platform
