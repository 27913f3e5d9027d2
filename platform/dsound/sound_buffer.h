// The buffer objects behind IDirectSoundBuffer (primary and secondary) and
// IDirectSound3DBuffer. A secondary buffer is a byte store that Lock hands
// out and Unlock uploads to OpenAL; duplicates share the store.
#pragma once

#include "dsound/sound_device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::dsound {

class SoundBuffer;

// The sample bytes and their OpenAL copy, shared by a buffer and its
// duplicates.
struct SampleStore {
    std::shared_ptr<SoundDevice> device;
    std::vector<uint8_t> bytes;
    ALenum format = 0;
    DWORD frequency = 0;
    DWORD block_align = 1;
    WORD channels = 1;
    ALuint al_buffer = 0;
    // An OpenAL buffer attached to no source, for the next upload: an
    // ended sound's, or the copy the last upload replaced.
    ALuint spare_al_buffer = 0;
    std::vector<SoundBuffer *> users;
    ~SampleStore();
};

struct Buffer3DSettings {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    float min_distance = DS3D_DEFAULTMINDISTANCE;
    float max_distance = DS3D_DEFAULTMAXDISTANCE;
    DWORD mode = DS3DMODE_NORMAL;
};

class SoundBuffer final : public IDirectSoundBuffer {
public:
    // The primary buffer.
    SoundBuffer(std::shared_ptr<SoundDevice> device, DWORD flags);
    // A secondary buffer over a store (new, or a duplicate's).
    SoundBuffer(std::shared_ptr<SoundDevice> device, DWORD flags, std::shared_ptr<SampleStore> store);

    HRESULT QueryInterface(REFIID riid, void **out) override;
    HRESULT GetCurrentPosition(LPDWORD play_cursor, LPDWORD write_cursor) override;
    HRESULT GetVolume(LONG *volume) override;
    HRESULT GetPan(LONG *pan) override;
    HRESULT GetFrequency(LPDWORD frequency) override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *region1, LPDWORD bytes1, LPVOID *region2, LPDWORD bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override;
    HRESULT Restore() override;

    bool IsPrimary() const { return primary_; }
    bool IsPlaying() { return AlState() == AL_PLAYING; }
    bool HasSource() const { return source_ != 0; }
    DWORD Flags() const { return flags_; }
    // A new buffer over the same store, with this one's settings, stopped
    // at position 0.
    SoundBuffer *Duplicate();

    // 3D settings (DSBCAPS_CTRL3D buffers): the deferred copy changes now,
    // the one in force too when `apply` is DS3D_IMMEDIATE.
    template <typename Change> HRESULT Change3D(DWORD apply, Change change)
    {
        if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
            return DSERR_INVALIDPARAM;
        change(pending_3d_);
        if (apply == DS3D_IMMEDIATE) {
            change(settings_3d_);
            Apply3D();
        }
        return DS_OK;
    }
    const Buffer3DSettings &Settings3D() const { return settings_3d_; }
    void Commit3D();
    void Apply3D();

    // Puts the store's current OpenAL buffer on the source, keeping
    // whether it plays and where.
    void AttachStoreBuffer();

private:
    ~SoundBuffer() override;
    void CreateSource();
    ALint AlState();
    DWORD PlayPosition();
    void ApplyGain();
    void ApplyPitch();
    void ApplyPan();
    void Upload();

    std::shared_ptr<SoundDevice> device_;
    DWORD flags_;
    bool primary_;
    std::shared_ptr<SampleStore> store_;
    ALuint source_ = 0;
    LONG volume_ = DSBVOLUME_MAX;
    LONG pan_ = DSBPAN_CENTER;
    DWORD frequency_ = 0; // 0: the format's own
    bool looping_ = false;
    DWORD position_ = 0; // play position while not playing
    Buffer3DSettings settings_3d_;
    Buffer3DSettings pending_3d_;
};

// IDirectSound3DBuffer of a 3D buffer; holds a reference on it.
class Sound3DBuffer final : public IDirectSound3DBuffer {
public:
    explicit Sound3DBuffer(SoundBuffer *buffer);

    HRESULT GetMinDistance(D3DVALUE *distance) override;
    HRESULT GetMaxDistance(D3DVALUE *distance) override;
    HRESULT GetMode(LPDWORD mode) override;
    HRESULT GetPosition(D3DVECTOR *position) override;
    HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

private:
    ~Sound3DBuffer() override;
    SoundBuffer *buffer_;
};

// IDirectSound3DListener of the primary buffer.
class SoundListener final : public IDirectSound3DListener {
public:
    explicit SoundListener(std::shared_ptr<SoundDevice> device);

    HRESULT GetDistanceFactor(D3DVALUE *factor) override;
    HRESULT GetDopplerFactor(D3DVALUE *factor) override;
    HRESULT GetRolloffFactor(D3DVALUE *factor) override;
    HRESULT SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x, D3DVALUE top_y,
                           D3DVALUE top_z, DWORD apply) override;
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    template <typename Change> HRESULT ChangeListener(DWORD apply, Change change);
    std::shared_ptr<SoundDevice> device_;
};

} // namespace vx::dsound
