// The multimedia wave-out calls the game's volume helpers make, and the
// wave format record that DirectSound shares with them.
#pragma once

#include "platform/win32.h"

#define WAVE_FORMAT_PCM 1

typedef uintptr_t DWORD_PTR;

// A wave format, laid out as in a RIFF "fmt " chunk. The game points at
// such chunks inside mapped WAV files, so the record is packed to match.
#pragma pack(push, 2)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX *LPWAVEFORMATEX;
typedef const WAVEFORMATEX *LPCWAVEFORMATEX;

typedef UINT MMRESULT;
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32

#define WAVE_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0x00000000u
#define WAVE_FORMAT_QUERY 0x0001u
#define WAVE_ALLOWSYNC 0x0002u

typedef HWAVEOUT *LPHWAVEOUT;

// Opens the wave-out device (only WAVE_MAPPER, without a callback) for a
// PCM format of 8 or 16 bits, mono or stereo. Fails with MMSYSERR_NODRIVER
// when no audio output can be opened.
MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT device);
// The process's output volume: low word the left channel, high word the
// right, each 0..0xFFFF. It scales everything the process plays.
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
