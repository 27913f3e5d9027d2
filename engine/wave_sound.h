// The low layer of the game's sound: DirectSound start-up and release with
// the primary buffer and its 3D listener, RIFF WAVE parsing, WAV files
// mapped into memory, filling DirectSound buffers, and sound sets of
// duplicated buffers for overlapping playback.
#pragma once

#include <cstdint>

#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "platform/win32.h"

// All null while sound is not started.
extern IDirectSound *direct_sound;
extern IDirectSoundBuffer *primary_buffer;
extern IDirectSound3DListener *sound_listener;

// Buffer flags: plain (static, software, frequency, volume) and 3D (the
// same with 3D control and sticky focus); the primary buffer with 3D.
constexpr DWORD kPlainBufferFlags = 0xAA;
constexpr DWORD k3DBufferFlags = 0x40BA;
constexpr DWORD kPrimaryBufferFlags = 0x11;

// Sound set: one sample in several buffers, the first loaded, the rest
// duplicated from it, so that the sample can play over itself. Allocated
// zero-filled with room for `count` buffer pointers right behind it.
struct SoundSet {
    BYTE *data;     // the sample data, for refilling lost buffers
    uint32_t size;  // sample data size in bytes
    int32_t count;  // number of buffers, at least 1
    int32_t current; // the buffer played last
    LPCVOID view;   // mapped WAV file the data lies in, or null (a resource)
    IDirectSoundBuffer **buffers;
};

// Starts DirectSound on the default device with the primary buffer and the
// listener. Returns 0 or the first failing result; what was made before a
// failure stays in the globals.
HRESULT InitSound(HWND window);
// Releases the listener, the primary buffer and DirectSound; returns 0.
HRESULT ReleaseSound();
// Called as the last step of the 3D-device set-up; nothing to do.
void SoundStartHook();

// Finds the "fmt " and "data" chunks in `length` bytes of WAV data. Each
// output may be null (not wanted). Returns 1 when every wanted chunk was
// found inside the data, else 0. The pointers point into `wave`.
int32_t ParseWave(const void *wave, uint32_t length, WAVEFORMATEX **format, BYTE **data, DWORD *size);
// Maps a WAV file read-only and parses it. On success returns 1 and
// *view holds the mapped view, which the caller unmaps; else 0.
int32_t MapWaveFile(const char *path, WAVEFORMATEX **format, BYTE **data, DWORD *size, LPCVOID *view);
// A program resource of type "WAV" (module null: the program).
int32_t LoadWaveResource(HMODULE module, const char *name, WAVEFORMATEX **format, BYTE **data, DWORD *size);
// Copies `size` bytes into the buffer through Lock/Unlock. 1 on success.
int32_t FillSoundBuffer(IDirectSoundBuffer *buffer, const BYTE *data, DWORD size);

// A new buffer from the "WAV" resource `name`, or else the file `name`.
IDirectSoundBuffer *LoadSoundBuffer(IDirectSound *ds, const char *name);
IDirectSoundBuffer *Load3DSoundBuffer(IDirectSound *ds, const char *name);
// Restores a lost buffer and fills it again from `name`.
int32_t ReloadSoundBuffer(IDirectSoundBuffer *buffer, const char *name);

SoundSet *CreateSoundSet(IDirectSound *ds, const char *name, int32_t count);
void FreeSoundSet(SoundSet *set);
// A buffer of the set ready to play (the next one when the current plays),
// or null.
IDirectSoundBuffer *GetFreeSoundBuffer(SoundSet *set);
int32_t PlaySoundSet(SoundSet *set, DWORD flags);
int32_t StopSoundSet(SoundSet *set);
