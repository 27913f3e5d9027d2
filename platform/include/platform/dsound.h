// DirectSound as the game uses it: the device object, the primary buffer
// with its 3D listener, secondary buffers (plain and 3D) filled through
// Lock/Unlock, and the 3D buffer interface. Coordinates are the platform's
// left-handed ones (x right, y up, z ahead).
#pragma once

#include "platform/d3dtypes.h"
#include "platform/mmsystem.h"
#include "platform/win32.h"


// Result codes.
#define DS_OK ((HRESULT)0)
// The DirectSound codes share the 0x8878 prefix; the others reuse generic COM codes, so
// DSERR_INVALIDPARAM is equal to E_INVALIDARG.
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_NOINTERFACE E_NOINTERFACE

// Cooperative levels.
#define DSSCL_NORMAL 0x00000001u
// The levels are consecutive numbers, not bits: DSSCL_EXCLUSIVE (3) equals NORMAL | PRIORITY, so
// exactly one level is passed.
#define DSSCL_PRIORITY 0x00000002u
#define DSSCL_EXCLUSIVE 0x00000003u
#define DSSCL_WRITEPRIMARY 0x00000004u

// Buffer capabilities (DSBUFFERDESC::dwFlags).
#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
// Only buffers created with DSBCAPS_CTRL3D hand out IDirectSound3DBuffer through QueryInterface;
// the other CTRL* bits likewise gate the Set calls for volume, pan and frequency.
#define DSBCAPS_CTRL3D 0x00000010u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_STICKYFOCUS 0x00004000u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000u

// Bounds for DSBUFFERDESC::dwBufferBytes of a secondary buffer; a primary buffer is described with
// 0 bytes.
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

// Play, lock and status flags.
#define DSBPLAY_LOOPING 0x00000001u
// FROMWRITECURSOR makes Lock ignore its offset argument, and ENTIREBUFFER makes it ignore the byte
// count.
#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u
#define DSBSTATUS_PLAYING 0x00000001u
// Reported by GetStatus when the memory was taken away; the buffer then needs Restore and must be
// filled again before it plays.
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

// Volume in hundredths of a decibel, pan likewise, frequency in Hz.
#define DSBVOLUME_MIN (-10000)
// DSBVOLUME_MIN, -10000, is -100 dB, which is silence in practice; 0 is the sound's own level, and
// there is no gain above it.
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
// 0 returns the buffer to the sample rate of its own wave format.
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 100000

// 3D settings: applied at once, or held until CommitDeferredSettings.
#define DS3D_IMMEDIATE 0x00000000u
// With DS3D_DEFERRED, Set calls on the listener and on buffers are held and take effect together
// at CommitDeferredSettings, so a frame's changes are worked out once.
#define DS3D_DEFERRED 0x00000001u

// NORMAL uses world positions, HEADRELATIVE treats positions as offsets from the listener, and
// DISABLE plays the sound without 3D processing.
#define DS3DMODE_NORMAL 0x00000000u
#define DS3DMODE_HEADRELATIVE 0x00000001u
#define DS3DMODE_DISABLE 0x00000002u

// The distance-factor range spans the positive float limits; the default of 1.0 counts one unit as
// one metre.
#define DS3D_MINDISTANCEFACTOR 1.175494351e-38f
#define DS3D_MAXDISTANCEFACTOR 3.402823466e+38f
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_MINROLLOFFFACTOR 0.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_MINDOPPLERFACTOR 0.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f

// Describes a buffer for CreateSoundBuffer. lpwfxFormat is null for the primary buffer and gives
// the sample format of a secondary one.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
typedef DSBUFFERDESC *LPDSBUFFERDESC;
typedef const DSBUFFERDESC *LPCDSBUFFERDESC;

// Interface identifiers for QueryInterface.
extern const IID IID_IDirectSound3DListener;
extern const IID IID_IDirectSound3DBuffer;

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCurrentPosition(LPDWORD play_cursor, LPDWORD write_cursor) = 0;
    virtual HRESULT GetVolume(LONG *volume) = 0;
    virtual HRESULT GetPan(LONG *pan) = 0;
    virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    // The buffer is circular, so a range that crosses its end comes back in two pieces: region1
    // runs up to the end and region2 starts at the beginning. Unlock takes the same four values
    // back.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *region1, LPDWORD bytes1, LPVOID *region2,
                         LPDWORD bytes2, DWORD flags) = 0;
    // reserved1 is 0; DSBPLAY_LOOPING repeats the buffer until Stop is called.
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
};
typedef IDirectSoundBuffer *LPDIRECTSOUNDBUFFER;

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetDistanceFactor(D3DVALUE *factor) = 0;
    virtual HRESULT GetDopplerFactor(D3DVALUE *factor) = 0;
    virtual HRESULT GetRolloffFactor(D3DVALUE *factor) = 0;
    virtual HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) = 0;
    // front and top give the listener's facing and up directions, so the two should not be
    // parallel.
    virtual HRESULT SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x,
                                   D3DVALUE top_y, D3DVALUE top_z, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};
typedef IDirectSound3DListener *LPDIRECTSOUND3DLISTENER;

struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetMinDistance(D3DVALUE *distance) = 0;
    virtual HRESULT GetMaxDistance(D3DVALUE *distance) = 0;
    virtual HRESULT GetMode(LPDWORD mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR *position) = 0;
    // Closer than the minimum distance, the sound stays at full volume; beyond the maximum
    // distance it stops getting quieter.
    virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
};
typedef IDirectSound3DBuffer *LPDIRECTSOUND3DBUFFER;

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER *buffer,
                                      LPUNKNOWN outer) = 0;
    // The duplicate plays the same sound data with its own cursor, volume and position, so one
    // loaded sound can overlap with itself.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER *duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
typedef IDirectSound *LPDIRECTSOUND;

// Opens the default audio device (device must be null). Fails with
// DSERR_NODRIVER when no audio output can be opened.
HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND *direct_sound, LPUNKNOWN outer);
