// SoundManager: the game's sound samples (WAV files mapped from the
// resource pack) and the sounds playing now, each in a DirectSound buffer
// of its own, under one master volume. Everything that would touch
// DirectSound is inert while `direct_sound` is null, so a game without
// sound runs the same code silently. Also the system wave-out volume
// helpers.
#pragma once

#include <cstdint>

#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"
#include "platform/dsound.h"

// One sample: a WAV file mapped from a temporary copy of its pack entry.
struct SoundSample {
    SoundSample(const char *sample_name, const DSBUFFERDESC &desc, BYTE *sample_data, LPCVOID mapped_view);
    ~SoundSample();
    SoundSample(const SoundSample &) = delete;
    SoundSample &operator=(const SoundSample &) = delete;

    // Names longer than this are cut to it.
    static const int kNameBytes = 100;

    char *name; // heap copy, kNameBytes bytes
    DSBUFFERDESC description;
    BYTE *data;   // inside the mapped view
    LPCVOID view; // unmapped with the sample
};

// One sound playing (or paused), owning its buffers.
struct SoundInstance {
    SoundInstance(int32_t sample_index, const D3DVECTOR &at);
    virtual ~SoundInstance();
    SoundInstance(const SoundInstance &) = delete;
    SoundInstance &operator=(const SoundInstance &) = delete;

    int32_t sample;
    int32_t paused;
    int32_t loop;
    IDirectSoundBuffer *buffer;
    D3DVECTOR previous_position; // at the last update (3D sounds)
    D3DVECTOR position;
    int32_t min_distance;
    int32_t max_distance;
    IDirectSound3DBuffer *buffer_3d; // null for 2D sounds
};

class SoundManager {
public:
    SoundManager();
    virtual ~SoundManager();
    SoundManager(const SoundManager &) = delete;
    SoundManager &operator=(const SoundManager &) = delete;

    // Once per frame: restores lost buffers and removes finished sounds.
    virtual void Update();

    // Loads the pack entry `entry` as the sample `name`; its index or -1.
    // A missing entry leaves its name in "suka.dbg" in the working directory.
    int32_t LoadSample(const char *name, const char *entry);
    int32_t FindSample(const char *name) const;
    void UnloadSample(int32_t index);
    void UnloadSampleByName(const char *name);
    void ReleaseSamples();

    // Instance index or -1.
    int32_t Play(int32_t sample, int32_t loop);
    int32_t PlayByName(const char *name, int32_t loop);
    int32_t FindInstanceOfSample(const char *name) const;
    void Stop(int32_t instance);
    void StopByName(const char *name);
    void StopAll();
    void Pause(int32_t instance);
    void PauseByName(const char *name);
    void PauseAll();
    void Resume(int32_t instance);
    void ResumeByName(const char *name);
    void ResumeAll();

    // Master volume 0..100 (100 plays at full level, each step -0.5 dB).
    void SetVolume(int32_t v);
    int32_t GetVolume() const { return volume; }
    void Disable();
    void Enable() { disabled = 0; }
    int32_t IsDisabled() const { return disabled; }
    void ReleaseAll();

    int32_t GetSampleCount() const { return samples.GetCount(); }
    const SoundSample *GetSample(int32_t index) const { return static_cast<SoundSample *>(samples.GetItem(index)); }
    int32_t GetInstanceCount() const { return instances.GetCount(); }
    SoundInstance *GetInstance(int32_t index) const { return static_cast<SoundInstance *>(instances.GetItem(index)); }

protected:
    // The buffer volume for the master volume, in hundredths of a decibel.
    LONG BufferVolume() const { return (volume - 100) * 50; }
    // Common start of a sound: rewound, at the master volume, played.
    void StartInstance(SoundInstance *instance, int32_t loop);
    // Appends; the index, or -1 (the instance deleted) when the list is full.
    int32_t AddInstance(SoundInstance *instance);
    bool CanPlay() const;

    int32_t disabled;
    int32_t volume;
    TListMy samples;   // SoundSample pointers, owned
    TListMy instances; // SoundInstance pointers, owned
};

// The system's wave-out volume: 0..100, or -1 when no device opens.
int32_t GetWaveOutVolume();
void SetWaveOutVolume(int32_t percent);
