// Wave-out as far as the volume helpers use it: a device opened on the
// mapper only to read or set the process's output volume.
#include "platform/mmsystem.h"

#include "dsound/quiet_open.h"
#include "dsound/sound_device.h"

#include <AL/alc.h>

#include <cstring>
#include <set>

namespace {

struct WaveOutDevice {
    int unused = 0;
};

std::set<WaveOutDevice *> &OpenWaveOuts()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &devices = *new std::set<WaveOutDevice *>;
    return devices;
}

WaveOutDevice *Find(HWAVEOUT handle)
{
    auto *device = reinterpret_cast<WaveOutDevice *>(handle);
    return OpenWaveOuts().count(device) ? device : nullptr;
}

bool GoodFormat(const WAVEFORMATEX *format)
{
    if (format->wFormatTag != WAVE_FORMAT_PCM || (format->nChannels != 1 && format->nChannels != 2))
        return false;
    if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16)
        return false;
    if (format->nSamplesPerSec == 0 || format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
        return false;
    return format->nAvgBytesPerSec == format->nSamplesPerSec * format->nBlockAlign;
}

// Whether an audio output can be opened now. With one open already (the
// game's DirectSound), it can; opening a second one is not tried then.
bool OutputAvailable()
{
    if (vx::dsound::SoundDevice::AnyOpen())
        return true;
    ALCdevice *device;
    {
        vx::dsound::QuietOutputOpen quiet;
        device = alcOpenDevice(nullptr);
    }
    if (!device) {
        vx::dsound::ReportNoOutput();
        return false;
    }
    alcCloseDevice(device);
    return true;
}

} // namespace

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR,
                     DWORD flags)
{
    if (device)
        *device = nullptr;
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (device_id != WAVE_MAPPER && device_id != 0)
        return MMSYSERR_BADDEVICEID;
    if ((flags & 0x00070000u) != CALLBACK_NULL || callback)
        return MMSYSERR_INVALPARAM; // no callbacks here
    if (!GoodFormat(format))
        return WAVERR_BADFORMAT;
    if (!OutputAvailable())
        return MMSYSERR_NODRIVER;
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!device)
        return MMSYSERR_INVALPARAM;
    auto *opened = new WaveOutDevice;
    OpenWaveOuts().insert(opened);
    *device = reinterpret_cast<HWAVEOUT>(opened);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle)
{
    WaveOutDevice *device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    OpenWaveOuts().erase(device);
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT handle, LPDWORD volume)
{
    if (!Find(handle))
        return MMSYSERR_INVALHANDLE;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    *volume = vx::dsound::SoundDevice::ProcessVolume();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume)
{
    if (!Find(handle))
        return MMSYSERR_INVALHANDLE;
    vx::dsound::SoundDevice::SetProcessVolume(volume);
    return MMSYSERR_NOERROR;
}
