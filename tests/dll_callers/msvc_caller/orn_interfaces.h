// The library's records, interfaces and exports as a caller built with the
// platform's own C++ compiler declares them: 32-bit Windows, MSVC's ABI
// (thiscall methods, decorated names for the four C++ exports).
#pragma once

#include <stdint.h>

typedef unsigned long ULONG32;
typedef uint8_t BYTE8;

#pragma pack(push, 1)
// Format record: 18 bytes, then cbSize extra bytes.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)

// Conversion header: 84 bytes with 32-bit pointers.
struct ACMSTREAMHEADER {
    uint32_t cbStruct;
    uint32_t fdwStatus;
    uint32_t dwUser;
    uint8_t* pbSrc;
    uint32_t cbSrcLength;
    uint32_t cbSrcLengthUsed;
    uint32_t dwSrcUser;
    uint8_t* pbDst;
    uint32_t cbDstLength;
    uint32_t cbDstLengthUsed;
    uint32_t dwDstUser;
    uint32_t dwReservedDriver[10];
};

// Start time record: the system-time layout.
struct SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

static_assert(sizeof(WAVEFORMATEX) == 18, "format record");
static_assert(sizeof(ACMSTREAMHEADER) == 84, "conversion header");
static_assert(sizeof(SYSTEMTIME) == 16, "start time record");

enum AudioCodecType { AUDIO_CODEC_PCM, AUDIO_CODEC_IMA_ADPCM, AUDIO_CODEC_MS_ADPCM, AUDIO_CODEC_AAC,
                      AUDIO_CODEC_G726, AUDIO_CODEC_AMR, AUDIO_CODEC_G711 };

// Codec interface, in slot order.
class IOrnAudio {
public:
    virtual int Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) = 0;
    virtual int Close() = 0;
    virtual int Encode(ACMSTREAMHEADER* header) = 0;
    virtual int Decode(ACMSTREAMHEADER* header) = 0;
    virtual int GetDstSize(unsigned long srcBytes, unsigned long* dstBytes) = 0;
    virtual int GetSrcSize(unsigned long dstBytes, unsigned long* srcBytes) = 0;
};

// G.72x engine interface, in slot order.
class IOrnG72X {
public:
    virtual bool Init(int codeBits) = 0;
    virtual int EncodeBuffer(const short* samples, int count, unsigned char* out) = 0;
    virtual int DecodeBuffer(const unsigned char* in, int bytes, short* out) = 0;
    virtual int GetBufferSize(int* count, bool isSamples) = 0;
    virtual void ReorderCodes(int codeBits, unsigned char* buffer, int bytes) = 0;
    virtual void Pcm8To16(const unsigned char* in, short* out, int count) = 0;
    virtual void Pcm16To8(const short* in, unsigned char* out, int count) = 0;
    virtual int DecodeLawBuffer(const unsigned char* in, int bytes, short* out, bool alaw) = 0;
};

// The four exports under decorated names.
IOrnAudio* OrnAudioCreate(AudioCodecType type, unsigned long version);
int OrnAudioRelease(IOrnAudio* codec, AudioCodecType type, unsigned long version);
IOrnG72X* G72X_Create(unsigned long version);
int G72X_Release(IOrnG72X* engine, unsigned long version);
