/**
 * @file zidovave.h
 * @brief ZidOvave audio services: codec objects, the G.72x engine, recording
 *        readers and noise suppression channels.
 *
 * The single header that callers include. All functions use the C calling
 * convention of the platform; four of them (OrnAudioCreate, OrnAudioRelease,
 * G72X_Create, G72X_Release) are C++ functions with decorated names, the
 * others have plain names.
 *
 * Results: boolean functions return 1 (true) or 0 (false); Encode/Decode
 * return 0 on success and 1 on failure.
 */
#ifndef ZIDOVAVE_ZIDOVAVE_H
#define ZIDOVAVE_ZIDOVAVE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t of KtAudioOpenW */
#endif

#if defined(ZIDOVAVE_BUILD) && !defined(_WIN32)
#define ZIDOVAVE_API __attribute__((visibility("default")))
#else
/* Windows: the DLL's module-definition file names its exports. */
#define ZIDOVAVE_API
#endif

#if defined(_WIN32)
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
/** The version arguments of the four decorated exports: unsigned long, as
 *  their decorated names say. */
typedef unsigned long ZvVersion;
/** A UTF-16 code unit of KtAudioOpenW's path: the system's wide character. */
typedef wchar_t ZvWideChar;
#else
/** The version arguments of the four decorated exports (32 bits). */
typedef uint32_t ZvVersion;
/** A UTF-16 code unit of KtAudioOpenW's path. */
typedef char16_t ZvWideChar;

#pragma pack(push, 1)
/**
 * Format record: 18 bytes, little-endian, unaligned, followed in memory by
 * cbSize bytes of format-specific data.
 */
typedef struct WAVEFORMATEX {
    uint16_t wFormatTag;      /**< kind of audio (1 PCM, 2 MS ADPCM, 6 A-law, ...) */
    uint16_t nChannels;       /**< 1 mono, 2 stereo */
    uint32_t nSamplesPerSec;  /**< sampling rate in Hz */
    uint32_t nAvgBytesPerSec; /**< data rate */
    uint16_t nBlockAlign;     /**< bytes in one block (one sample frame for PCM) */
    uint16_t wBitsPerSample;  /**< sample width */
    uint16_t cbSize;          /**< number of extra bytes that follow */
} WAVEFORMATEX;
#pragma pack(pop)

/**
 * Conversion header. The field order is the platform's; on a 64-bit build
 * the three user fields are pointer-sized (uintptr_t) and the two buffer
 * pointers are native pointers, so the record is wider than the 84 bytes of
 * the 32-bit layout. cbStruct holds sizeof(ACMSTREAMHEADER); every codec
 * also takes 84, what callers ported from the 32-bit layout set.
 */
typedef struct ACMSTREAMHEADER {
    uint32_t cbStruct;        /**< sizeof(ACMSTREAMHEADER) */
    uint32_t fdwStatus;       /**< kept by the conversion service */
    uintptr_t dwUser;         /**< caller's value, untouched */
    uint8_t* pbSrc;           /**< input bytes */
    uint32_t cbSrcLength;     /**< input bytes available */
    uint32_t cbSrcLengthUsed; /**< set by the codec: input bytes consumed */
    uintptr_t dwSrcUser;      /**< caller's value, untouched */
    uint8_t* pbDst;           /**< output buffer */
    uint32_t cbDstLength;     /**< output buffer size in bytes */
    uint32_t cbDstLengthUsed; /**< set by the codec: output bytes written */
    uintptr_t dwDstUser;      /**< caller's value, untouched */
    uint32_t dwReservedDriver[10]; /**< owned by the conversion service */
} ACMSTREAMHEADER;

/** Start time record: the system-time layout, eight 16-bit fields. */
typedef struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;

#endif /* _WIN32 */

#if defined(__cplusplus)
static_assert(sizeof(WAVEFORMATEX) == 18, "format record is 18 bytes");
static_assert(sizeof(SYSTEMTIME) == 16, "start time record is 16 bytes");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ACMSTREAMHEADER) == 84, "conversion header is 84 bytes on 32-bit Windows");
#endif
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(WAVEFORMATEX) == 18, "format record is 18 bytes");
_Static_assert(sizeof(SYSTEMTIME) == 16, "start time record is 16 bytes");
#if defined(_WIN32) && !defined(_WIN64)
_Static_assert(sizeof(ACMSTREAMHEADER) == 84, "conversion header is 84 bytes on 32-bit Windows");
#endif
#endif

/** Version accepted by the codec factory. */
#define ORN_AUDIO_VERSION 33792u
/** Version accepted by the engine factory. */
#define ORN_G72X_VERSION 33536u
/** Size of the "KTTZ" record handed out by KtAudioGetKTTZInfo. */
#define KTTZ_RECORD_SIZE 112

#ifdef __cplusplus

/** Codec type numbers of the codec factory. */
enum AudioCodecType : int32_t {
    AUDIO_CODEC_PCM = 0,       /**< PCM format conversion */
    AUDIO_CODEC_IMA_ADPCM = 1, /**< IMA ADPCM */
    AUDIO_CODEC_MS_ADPCM = 2,  /**< Microsoft ADPCM */
    AUDIO_CODEC_AAC = 3,       /**< AAC encoding and decoding */
    AUDIO_CODEC_G726 = 4,      /**< G.726 at 16, 24, 32 or 40 kbit/s */
    AUDIO_CODEC_AMR = 5,       /**< AMR-NB / AMR-WB decoding */
    AUDIO_CODEC_G711 = 6       /**< G.711 A-law and mu-law */
};

/**
 * Codec interface. Slot order is fixed; there is no virtual destructor:
 * release a codec with OrnAudioRelease and the type it was created with.
 */
class IOrnAudio {
public:
    /** Opens the codec for source format -> destination format; 1 opened. */
    virtual int32_t Open(WAVEFORMATEX* src, WAVEFORMATEX* dst) = 0;
    /** Closes the codec; 1 closed. */
    virtual int32_t Close() = 0;
    /** Encodes one buffer; 0 success, 1 failure. */
    virtual int32_t Encode(ACMSTREAMHEADER* header) = 0;
    /** Decodes one buffer; 0 success, 1 failure. */
    virtual int32_t Decode(ACMSTREAMHEADER* header) = 0;
    /** Destination bytes for srcBytes of input; 1 when the answer is valid. */
    virtual int32_t GetDstSize(uint32_t srcBytes, uint32_t* dstBytes) = 0;
    /** Source bytes that yield dstBytes of output; 1 when the answer is valid. */
    virtual int32_t GetSrcSize(uint32_t dstBytes, uint32_t* srcBytes) = 0;

protected:
    ~IOrnAudio() = default;
};

/**
 * G.72x engine: 16-bit PCM to and from packed G.726 code words (2..5 bits,
 * least significant bit first) or G.711 bytes (8 bits). Slot order is fixed;
 * release with G72X_Release.
 */
class IOrnG72X {
public:
    /** Resets the coder and selects 2, 3, 4, 5 or 8 code bits; true when valid. */
    virtual bool Init(int32_t codeBits) = 0;
    /** Encodes whole packing groups of samples; returns bytes written. */
    virtual int32_t EncodeBuffer(const int16_t* samples, int32_t count, uint8_t* out) = 0;
    /** Decodes every whole code word of the bytes; returns samples written. */
    virtual int32_t DecodeBuffer(const uint8_t* in, int32_t bytes, int16_t* out) = 0;
    /** Rounds *count to whole groups; returns it in the other unit
     *  (isSamples: samples -> bytes, else bytes -> samples). */
    virtual int32_t GetBufferSize(int32_t* count, bool isSamples) = 0;
    /** Converts most-significant-first packed codes to the engine's order in place. */
    virtual void ReorderCodes(int32_t codeBits, uint8_t* buffer, int32_t bytes) = 0;
    /** Unsigned 8-bit to signed 16-bit samples. */
    virtual void Pcm8To16(const uint8_t* in, int16_t* out, int32_t count) = 0;
    /** Signed 16-bit to unsigned 8-bit samples. */
    virtual void Pcm16To8(const int16_t* in, uint8_t* out, int32_t count) = 0;
    /** Decodes G.711 bytes (A-law when alaw, else mu-law); returns samples written. */
    virtual int32_t DecodeLawBuffer(const uint8_t* in, int32_t bytes, int16_t* out, bool alaw) = 0;

protected:
    ~IOrnG72X() = default;
};

/** Creates a codec of the given type; null for a wrong version or type. */
ZIDOVAVE_API IOrnAudio* OrnAudioCreate(AudioCodecType type, ZvVersion version);
/** Destroys a codec as the class its type names; 1 on a wrong version, 0 on a wrong type. */
ZIDOVAVE_API int32_t OrnAudioRelease(IOrnAudio* codec, AudioCodecType type, ZvVersion version);
/** Creates an uninitialised G.72x engine; null for a wrong version. */
ZIDOVAVE_API IOrnG72X* G72X_Create(ZvVersion version);
/** Destroys an engine; 0 on a wrong version, else 1. */
ZIDOVAVE_API int32_t G72X_Release(IOrnG72X* engine, ZvVersion version);

extern "C" {
#else
typedef int32_t AudioCodecType;
typedef struct IOrnAudio IOrnAudio;
#endif /* __cplusplus */

/** OrnAudioCreate under a plain name. */
ZIDOVAVE_API IOrnAudio* OrnAudioCreate2(AudioCodecType type, uint32_t version);
/** OrnAudioRelease under a plain name. */
ZIDOVAVE_API int32_t OrnAudioRelease2(IOrnAudio* codec, AudioCodecType type, uint32_t version);

/** Opens a recording (WAV first, then MPEG audio) delivering PCM of the given shape. */
ZIDOVAVE_API int32_t KtAudioOpenA(const char* path, uint16_t channels, uint32_t samplesPerSec,
                                  uint16_t bitsPerSample, void** reader);
/** KtAudioOpenA with a UTF-16 path. */
ZIDOVAVE_API int32_t KtAudioOpenW(const ZvWideChar* path, uint16_t channels, uint32_t samplesPerSec,
                                  uint16_t bitsPerSample, void** reader);
/** Closes and destroys a reader. */
ZIDOVAVE_API int32_t KtAudioClose(void* reader);
/** Duration in milliseconds (-1 when an MPEG stream's duration is unknown). */
ZIDOVAVE_API int32_t KtAudioGetDuration(void* reader);
/** Current position in milliseconds. */
ZIDOVAVE_API uint32_t KtAudioGetTime(void* reader);
/** Moves the position to timeMs. */
ZIDOVAVE_API int32_t KtAudioSeekToTime(void* reader, int32_t timeMs);
/** Reads up to size bytes of PCM; *bytes receives the count. */
ZIDOVAVE_API int32_t KtAudioReadData(void* reader, uint8_t* buffer, uint32_t size, uint32_t* bytes);
/** Copies the recording's start time; 1 when its year is not 0. */
ZIDOVAVE_API int32_t KtAudioGetFileStartTime(void* reader, SYSTEMTIME* startTime);
/** Copies the 112-byte "KTTZ" record; 1 when the file held a complete one. */
ZIDOVAVE_API int32_t KtAudioGetKTTZInfo(void* reader, uint8_t* record);
/** The source's own format record and its size (18 + extra size). */
ZIDOVAVE_API int32_t KtAudioGetRawDataFormat(void* reader, WAVEFORMATEX** format, uint32_t* size);
/** Undecoded source data from the raw position, with its start time in ms. */
ZIDOVAVE_API int32_t KtAudioGetRawData(void* reader, uint8_t* buffer, uint32_t size, uint32_t* bytes,
                                       uint32_t* timeMs);
/** Opens a decoder of caller-supplied data in the source format into PCM of the given shape. */
ZIDOVAVE_API int32_t KtAudioDecRawDataOpen(const WAVEFORMATEX* source, uint16_t channels,
                                           uint32_t samplesPerSec, uint16_t bitsPerSample,
                                           void** decoder);
/** Estimated PCM bytes for srcBytes of source data; 0 on failure. */
ZIDOVAVE_API uint32_t KtAudioSrcSizeToDstSize(void* decoder, uint32_t srcBytes);
/** Decodes caller-supplied data. */
ZIDOVAVE_API int32_t KtAudioDecRawData(void* decoder, const uint8_t* src, uint32_t srcLength,
                                       uint32_t* srcUsed, uint8_t* dst, uint32_t dstLength,
                                       uint32_t* dstUsed);
/** Closes and destroys a raw-data decoder. */
ZIDOVAVE_API int32_t KtAudioDecRawDataClose(void* decoder);

/** Opens an 8-bit denoise channel; channel number 0..63 or -1. */
ZIDOVAVE_API int32_t KtDenoiseOpen(uint32_t samplesPerSec, uint32_t extra);
/** Opens a denoise channel (8000 Hz 8-bit or 16000 Hz 16-bit); 0..63 or -1. */
ZIDOVAVE_API int32_t KtDenoiseOpenEx(uint32_t samplesPerSec, uint32_t bitsPerSample, uint32_t extra);
/** Cleans whole frames from src into dst; returns bytes processed
 *  (a null src asks how many bytes a call of that size would process). */
ZIDOVAVE_API int32_t KtDenoiseProcess(int32_t channel, const uint8_t* src, uint32_t bytes, uint8_t* dst);
/** Closes a denoise channel; 1. */
ZIDOVAVE_API int32_t KtDenoiseClose(int32_t channel);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZIDOVAVE_ZIDOVAVE_H */
