// The flag values and result codes of the platform's multimedia services
// (conversion streams, RIFF file I/O): the system headers' own.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

static_assert(ACM_STREAMOPENF_QUERY == 1);
static_assert(ACM_STREAMOPENF_NONREALTIME == 4);
static_assert(ACM_STREAMSIZEF_SOURCE == 0);
static_assert(ACM_STREAMSIZEF_DESTINATION == 1);
static_assert(ACM_STREAMCONVERTF_BLOCKALIGN == 4);
static_assert(ACM_STREAMCONVERTF_START == 16);
static_assert(ACM_STREAMCONVERTF_END == 32);
static_assert(ACMSTREAMHEADER_STATUSF_DONE == 0x00010000);
static_assert(ACMSTREAMHEADER_STATUSF_PREPARED == 0x00020000);
static_assert(MMSYSERR_NOERROR == 0);
static_assert(MMSYSERR_INVALHANDLE == 5);
static_assert(MMSYSERR_NOMEM == 7);
static_assert(MMSYSERR_INVALFLAG == 10);
static_assert(MMSYSERR_INVALPARAM == 11);
static_assert(ACMERR_NOTPOSSIBLE == 512);
static_assert(ACMERR_UNPREPARED == 514);
static_assert(MMIO_FINDCHUNK == 16);
static_assert(MMIO_FINDRIFF == 32);
static_assert(MMIO_FINDLIST == 64);
