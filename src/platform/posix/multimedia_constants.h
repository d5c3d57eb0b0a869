// The flag values and result codes of the platform's multimedia services
// (conversion streams, RIFF file I/O), which Linux lacks: defined here,
// in the global scope as the system headers of Windows define them.
#pragma once

#include <cstdint>

constexpr uint32_t ACM_STREAMOPENF_QUERY = 1;        // only ask whether the pair converts
constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 4;  // conversion need not run in real time
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0;       // byte count given is source bytes
constexpr uint32_t ACM_STREAMSIZEF_DESTINATION = 1;  // byte count given is destination bytes
constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 4;  // whole source blocks only
constexpr uint32_t ACM_STREAMCONVERTF_START = 16;    // fresh state before converting
constexpr uint32_t ACM_STREAMCONVERTF_END = 32;      // the signal ends: flush what is held

constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_NOMEM = 7;
constexpr uint32_t MMSYSERR_INVALFLAG = 10;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t ACMERR_NOTPOSSIBLE = 512;
constexpr uint32_t ACMERR_UNPREPARED = 514;

constexpr uint32_t MMIO_FINDCHUNK = 16;  // the chunk with the given id
constexpr uint32_t MMIO_FINDRIFF = 32;   // a "RIFF" chunk (of the given form type, 0 any)
constexpr uint32_t MMIO_FINDLIST = 64;   // a "LIST" chunk (of the given list type, 0 any)
