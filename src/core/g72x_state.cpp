/*
 * Turns 16-bit linear samples into packed code words and back, for one stream at one code width.
 * Init picks the width and has to succeed first, since the buffer coding and sizing calls return 0
 * while the width is 0. Widths 2 to 5 go to the fastest kernel and carry adaptive state in coder_
 * from call to call, so buffers must arrive in stream order. Width 8 goes to the stateless G.711
 * conversions. Reordering and 8-bit PCM conversion use no member.
 */
#include "core/g72x_state.h"

#include <cstddef>

#include "core/g711.h"
#include "core/g72x_kernels.h"
#include "core/pcm8.h"

namespace zv::core {

namespace {

using g72x::kVariants;
using g72x::Variant;

// Reverses the order of the Bits-wide fields of a group of Bytes bytes read
// big-endian, and writes the group back little-endian.
template <int Bits, int Bytes>
void ReverseGroup(uint8_t* group) {
    uint64_t in = 0;
    for (int i = 0; i < Bytes; ++i) in = (in << 8) | group[i];
    constexpr int kFields = Bytes * 8 / Bits;
    uint64_t out = 0;
    for (int k = 0; k < kFields; ++k) {
        // Field k from the top lands k fields from the bottom: with 4-bit codes, byte 0xAB becomes
        // 0xBA. For 3- and 5-bit codes a second pass does not restore the input, because fields
        // cross byte borders.
        out |= ((in >> ((kFields - 1 - k) * Bits)) & ((1u << Bits) - 1)) << (k * Bits);
    }
    for (int i = 0; i < Bytes; ++i) group[i] = static_cast<uint8_t>(out >> (8 * i));
}

template <int Bits, int Bytes>
void ReverseGroups(uint8_t* buffer, int32_t bytes) {
    // Trailing bytes short of a full group stay as they were.
    for (int32_t offset = 0; bytes - offset >= Bytes; offset += Bytes) ReverseGroup<Bits, Bytes>(buffer + offset);
}

}  // namespace

bool g72x_state::Init(int32_t codeBits) {
    // Runs before the width is checked, so even a rejected width clears the adaptive state, while
    // the earlier width and group sizes remain.
    coder_ = g72x::ResetState();
    for (const Variant& v : kVariants) {
        if (v.codeBits != codeBits) continue;
        codeBits_ = v.codeBits;
        groupBytes_ = v.groupBytes;
        groupSamples_ = v.groupBytes * 8 / v.codeBits;
        return true;
    }
    return false;
}

int32_t g72x_state::WholeGroups(int32_t count) const {
    // Callers check codeBits_ first, as groupSamples_ is 0 until then and would divide by zero. At
    // 3 bits, 20 samples give 16.
    return count > 0 ? count / groupSamples_ * groupSamples_ : 0;
}

int32_t g72x_state::CodesIn(int32_t bytes) const {
    if (bytes <= 0) return 0;
    // 64 bits keep bytes * 8 from overflowing. Four bytes at 3 bits give 10 codes, with 2 bits
    // left over.
    const int64_t n = static_cast<int64_t>(bytes) * 8 / codeBits_;
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t g72x_state::EncodeBuffer(const int16_t* samples, int32_t count, uint8_t* out) {
    if (samples == nullptr || out == nullptr || codeBits_ == 0) return 0;
    const int32_t n = WholeGroups(count);
    if (codeBits_ == 8) {
        LinearToMuLaw(samples, n, out);
        return n;
    }
    // Widths 2 to 5 map to entries 0 to 3; width 8 has returned above.
    return g72x::FastestKernel().encode[static_cast<size_t>(codeBits_ - 2)](coder_, samples, n, out);
}

int32_t g72x_state::DecodeBuffer(const uint8_t* in, int32_t bytes, int16_t* out) {
    if (in == nullptr || out == nullptr || codeBits_ == 0) return 0;
    const int32_t n = CodesIn(bytes);
    if (codeBits_ == 8) {
        MuLawToLinear(in, n, out);
        return n;
    }
    return g72x::FastestKernel().decode[static_cast<size_t>(codeBits_ - 2)](coder_, in, n, out);
}

int32_t g72x_state::EncodeLawBuffer(const int16_t* samples, int32_t count, uint8_t* out, bool alaw) {
    if (samples == nullptr || out == nullptr || codeBits_ != 8) return 0;
    const int32_t n = count > 0 ? count : 0;
    if (alaw) {
        LinearToALaw(samples, n, out);
    } else {
        LinearToMuLaw(samples, n, out);
    }
    return n;
}

int32_t g72x_state::DecodeLawBuffer(const uint8_t* in, int32_t bytes, int16_t* out, bool alaw) {
    if (in == nullptr || out == nullptr || codeBits_ != 8) return 0;
    const int32_t n = bytes > 0 ? bytes : 0;
    if (alaw) {
        ALawToLinear(in, n, out);
    } else {
        MuLawToLinear(in, n, out);
    }
    return n;
}

int32_t g72x_state::GetBufferSize(int32_t* count, bool isSamples) {
    if (count == nullptr || codeBits_ == 0) return 0;
    // Products wrap as 32-bit values, as in 32-bit arithmetic.
    const uint32_t bits = static_cast<uint32_t>(codeBits_);
    // Rounds count down in place and returns its counterpart: at 3 bits, 20 samples become 16 and
    // return 6 bytes, while 10 bytes become 9 and return 24 samples.
    if (isSamples) {
        *count = *count / groupSamples_ * groupSamples_;
        return static_cast<int32_t>(static_cast<uint32_t>(*count) * bits) / 8;
    }
    *count = *count / groupBytes_ * groupBytes_;
    return static_cast<int32_t>(static_cast<uint32_t>(*count) * 8u) / codeBits_;
}

void g72x_state::ReorderCodes(int32_t codeBits, uint8_t* buffer, int32_t bytes) {
    if (buffer == nullptr) return;
    switch (codeBits) {
        case 2:
            ReverseGroups<2, 1>(buffer, bytes);
            break;
        case 3:
            ReverseGroups<3, 3>(buffer, bytes);
            break;
        case 4:
            ReverseGroups<4, 1>(buffer, bytes);
            break;
        case 5:
            ReverseGroups<5, 5>(buffer, bytes);
            break;
        default:
            break;
    }
}

void g72x_state::Pcm8To16(const uint8_t* in, int16_t* out, int32_t count) {
    if (in == nullptr || out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) out[i] = SampleFromPcm8(in[i]);
}

void g72x_state::Pcm16To8(const int16_t* in, uint8_t* out, int32_t count) {
    if (in == nullptr || out == nullptr) return;
    for (int32_t i = 0; i < count; ++i) out[i] = Pcm8FromSample(in[i]);
}

}  // namespace zv::core
