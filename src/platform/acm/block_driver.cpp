/*
 * Cuts a byte stream into fixed source blocks and hands them to the subclass's ConvertBlock,
 * whatever the sizes of the caller's buffers. Convert first completes a block carried over in
 * partial_, then converts whole blocks straight from the input, then deals with the tail. Running
 * out of room is not an error: the used counts in AcmBuffers tell the caller how far it came.
 */
#include "platform/acm/block_driver.h"

#include <algorithm>

namespace zv::platform {

bool BlockDriver::DestinationSize(uint32_t srcBytes, uint32_t* dstBytes) const {
    // Rounds up, in 64 bits so that the addition cannot wrap: with 65-byte blocks, 66 source bytes
    // count as 2 blocks.
    const uint64_t blocks = (uint64_t{srcBytes} + srcBlock_ - 1) / srcBlock_;
    if (blocks * dstBlock_ > UINT32_MAX) return false;
    *dstBytes = static_cast<uint32_t>(blocks * dstBlock_);
    return true;
}

bool BlockDriver::SourceSize(uint32_t dstBytes, uint32_t* srcBytes) const {
    // Rounds down, as a started block might not fit; less than one block of room gives 0 source
    // bytes.
    const uint64_t blocks = dstBytes / dstBlock_;
    if (blocks * srcBlock_ > UINT32_MAX) return false;
    *srcBytes = static_cast<uint32_t>(blocks * srcBlock_);
    return true;
}

void BlockDriver::Reset() {
    partial_.clear();
    ResetState();
}

bool BlockDriver::Convert(AcmBuffers& io, bool wholeBlocks, bool end) {
    if (!partial_.empty()) {
        const uint32_t take = std::min<uint32_t>(srcBlock_ - static_cast<uint32_t>(partial_.size()), io.SrcLeft());
        const bool complete = partial_.size() + take == srcBlock_;
        if (!complete && !end) {
            partial_.insert(partial_.end(), io.src + io.srcUsed, io.src + io.srcUsed + take);
            io.srcUsed += take;
            return true;
        }
        const uint32_t length = static_cast<uint32_t>(partial_.size()) + take;
        // Room is checked before partial_ or srcUsed changes, so a caller short of room can offer
        // the same input again.
        if (io.DstRoom() < (complete ? dstBlock_ : CutBlockOutput(length))) return true;
        partial_.insert(partial_.end(), io.src + io.srcUsed, io.src + io.srcUsed + take);
        io.srcUsed += take;
        Emit(io, partial_.data(), static_cast<uint32_t>(partial_.size()));
        partial_.clear();
    }
    while (io.SrcLeft() >= srcBlock_ && io.DstRoom() >= dstBlock_) {
        const uint32_t blocks = std::min({io.SrcLeft() / srcBlock_, io.DstRoom() / dstBlock_, runBlocks_});
        Emit(io, io.src + io.srcUsed, blocks * srcBlock_);
        io.srcUsed += blocks * srcBlock_;
    }
    const uint32_t rest = io.SrcLeft();
    if (rest == 0 || rest >= srcBlock_) return true;  // done, or the destination is full
    if (end) {
        if (io.DstRoom() >= CutBlockOutput(rest)) {
            Emit(io, io.src + io.srcUsed, rest);
            io.srcUsed += rest;
        }
    } else if (!wholeBlocks) {
        // partial_ is empty by now and less than one block is left, so assign overwrites nothing
        // still needed.
        partial_.assign(io.src + io.srcUsed, io.src + io.srcLength);
        io.srcUsed = io.srcLength;
    }
    return true;
}

void BlockDriver::Emit(AcmBuffers& io, const uint8_t* block, uint32_t length) {
    io.dstUsed += ConvertBlock(block, length, io.dst + io.dstUsed);
}

}  // namespace zv::platform
