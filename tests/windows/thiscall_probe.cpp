// A codec and an engine of the public interfaces, compiled as the library's
// own classes are. An MSVC-built caller calls their slots with thiscall:
// the object in ECX, the arguments on the stack, removed by the callee.
#include "zidovave/zidovave.h"

// Every slot reads `value` through the object pointer, so each compiled body depends on where
// `this` arrives. The bodies stand outside the class, which makes the compiler emit them here
// although nothing in this code creates a ProbeCodec.
class ProbeCodec final : public IOrnAudio {
public:
    int32_t Open(WAVEFORMATEX*, WAVEFORMATEX*) override;
    int32_t Close() override;
    int32_t Encode(ACMSTREAMHEADER*) override;
    int32_t Decode(ACMSTREAMHEADER*) override;
    int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) override;
    int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) override;
    int32_t value = 0;
};

int32_t ProbeCodec::Open(WAVEFORMATEX*, WAVEFORMATEX*) { return value; }
int32_t ProbeCodec::Close() { return value; }
int32_t ProbeCodec::Encode(ACMSTREAMHEADER*) { return value; }
int32_t ProbeCodec::Decode(ACMSTREAMHEADER*) { return value; }
// The comma expression stores the sum first and then returns 1: with value 5, srcBytes 100 stores
// 105. The pointer is written without a null check, so it must be valid.
int32_t ProbeCodec::GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) { return *dstBytes = srcBytes + value, 1; }
int32_t ProbeCodec::GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) { return *srcBytes = dstBytes + value, 1; }

// The slots take from one to four arguments, so the callee removes different amounts of stack: on
// 32-bit x86, Init clears 4 bytes and DecodeLawBuffer 16.
class ProbeEngine final : public IOrnG72X {
public:
    bool Init(int32_t codeBits) override;
    int32_t EncodeBuffer(const int16_t*, int32_t count, uint8_t*) override;
    int32_t DecodeBuffer(const uint8_t*, int32_t bytes, int16_t*) override;
    int32_t GetBufferSize(int32_t* count, bool) override;
    void ReorderCodes(int32_t, uint8_t*, int32_t) override;
    void Pcm8To16(const uint8_t*, int16_t*, int32_t) override;
    void Pcm16To8(const int16_t*, uint8_t*, int32_t) override;
    int32_t DecodeLawBuffer(const uint8_t*, int32_t bytes, int16_t*, bool) override;
    int32_t value = 0;
};

bool ProbeEngine::Init(int32_t codeBits) { return codeBits == value; }
int32_t ProbeEngine::EncodeBuffer(const int16_t*, int32_t count, uint8_t*) { return count + value; }
int32_t ProbeEngine::DecodeBuffer(const uint8_t*, int32_t bytes, int16_t*) { return bytes + value; }
int32_t ProbeEngine::GetBufferSize(int32_t* count, bool) { return *count + value; }
// The slots without a result write to the object instead, with a different number in each, so
// their bodies still use `this`.
void ProbeEngine::ReorderCodes(int32_t, uint8_t*, int32_t) { value = 1; }
void ProbeEngine::Pcm8To16(const uint8_t*, int16_t*, int32_t) { value = 2; }
void ProbeEngine::Pcm16To8(const int16_t*, uint8_t*, int32_t) { value = 3; }
int32_t ProbeEngine::DecodeLawBuffer(const uint8_t*, int32_t bytes, int16_t*, bool) { return bytes + value; }
