// One opened audio output behind an IDirectSound object: the OpenAL device
// and context, the 3D listener's settings, and the 3D buffers whose
// deferred settings the listener commits. Buffers and the listener share
// it, so the output stays open while any of them lives.
#pragma once

#include "platform/dsound.h"

#include "dsound/sample_memory_bin.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>
#include <vector>

namespace vx::dsound {

class SoundBuffer;

struct ListenerSettings {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    float distance_factor = DS3D_DEFAULTDISTANCEFACTOR;
    float rolloff_factor = DS3D_DEFAULTROLLOFFFACTOR;
    float doppler_factor = DS3D_DEFAULTDOPPLERFACTOR;
};

// The platform's left-handed coordinates (z ahead) to OpenAL's
// right-handed ones (-z ahead).
inline void ToOpenAl(const D3DVECTOR &v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

class SoundDevice {
public:
    // Null when no audio output can be opened.
    static std::shared_ptr<SoundDevice> Open();
    ~SoundDevice();
    SoundDevice(const SoundDevice &) = delete;
    SoundDevice &operator=(const SoundDevice &) = delete;

    // Every OpenAL call on this output goes through its context.
    void MakeCurrent();

    // Settings in force, and the ones deferred calls change until commit.
    ListenerSettings listener;
    ListenerSettings listener_pending;
    void ApplyListener();
    void CommitDeferredSettings();

    // A velocity as OpenAL gets it: no faster than half the speed of
    // sound after the Doppler factor. Beyond the speed of sound OpenAL
    // stalls a sound (pitch 0) or races it, where the platform only shifts
    // the frequency within its range; velocities given per frame easily
    // get there.
    D3DVECTOR AudibleVelocity(const D3DVECTOR &velocity) const;

    // The primary buffer's volume, in hundredths of a decibel.
    LONG primary_volume = 0;
    // The listener's gain: the primary and process volumes, nothing else.
    // A sound's level never depends on what else plays; OpenAL Soft's
    // limiter keeps the mix from clipping.
    void ApplyVolume();

    // Ended sounds' stores and OpenAL buffers, for the next sounds of
    // their sizes (SampleMemoryBin).
    SampleMemoryBin::Memory TakeSampleMemory(size_t size);
    void KeepSampleMemory(SampleMemoryBin::Memory memory);
    static constexpr size_t kKeptSampleBytes = 1 << 20;

    void Register3D(SoundBuffer *buffer);
    void Unregister3D(SoundBuffer *buffer);

    // The process's output volume (wave-out), both channels 0..0xFFFF;
    // applied to every open output.
    static DWORD ProcessVolume();
    static void SetProcessVolume(DWORD volume);
    // True when some output is open now (wave-out then needs no probe).
    static bool AnyOpen();

private:
    SoundDevice(ALCdevice *device, ALCcontext *context);
    void DeleteAlBuffers(const std::vector<ALuint> &names);

    ALCdevice *device_;
    ALCcontext *context_;
    std::vector<SoundBuffer *> buffers_3d_;
    SampleMemoryBin sample_memory_{kKeptSampleBytes};
    float listener_gain_ = -1.0f; // as OpenAL has it; -1 before the first
};

} // namespace vx::dsound
