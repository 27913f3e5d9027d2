/*
 * Plays samples at world points through DirectSound 3D buffers and keeps the 3D listener and
 * moving sounds in step each frame. PlayAt first drops a sound when it lies outside the viewer's
 * cone and beyond the always-audible radius, then builds a fresh buffer from the sample, fills it,
 * takes its 3D interface and registers the instance. Update runs the base update first, then
 * pushes each moved 3D instance's position with its per-update displacement as velocity, and
 * finally does the same for the listener and commits everything at once. The viewer pointers
 * default to the listener's own fields, so audibility follows the listener until SetViewer
 * redirects them.
 */
#include "engine/sound_manager_3d.h"

#include <cmath>

#include "engine/wave_sound.h"

namespace {

// Sounds this close to the viewer play whatever their direction; farther
// ones only within 60 degrees of the view direction (cosine 0.5).
constexpr float kAlwaysAudible = 3000.0f;
constexpr float kViewCone = 0.5f;
// A sound exactly 60 degrees off must play, but normalising in floats can
// leave its cosine a rounding step under 0.5.
constexpr float kConeSlack = 0.000001f;
constexpr float kTiny = 0.00001f;
constexpr float kRolloff = 0.1f;

// Euclidean length. It divides the view and offset vectors into unit directions for the cone test.
float Length(const D3DVECTOR &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

SoundManager3D::SoundManager3D(const D3DVECTOR &position, const D3DVECTOR &front, const D3DVECTOR &top)
    : listener_prev_pos(position), listener_pos(position), listener_top(top), listener_front(front),
      viewer_eye(&listener_pos), viewer_view_dir(&listener_front)
{
    // At static initialisation DirectSound does not exist yet.
    if (direct_sound)
        SetListenerFactors(100.0f);
}

void SoundManager3D::SetViewer(const D3DVECTOR *eye, const D3DVECTOR *view_dir)
{
    // Null falls back to the manager's own listener fields, so neither pointer is ever null. A
    // non-null target must stay alive for as long as it is set, because only the address is kept.
    viewer_eye = eye ? eye : &listener_pos;
    viewer_view_dir = view_dir ? view_dir : &listener_front;
}

void SoundManager3D::SetListenerFactors(float d)
{
    // Without a listener, for example before DirectSound exists, the factors are simply not
    // applied.
    if (!sound_listener)
        return;
    sound_listener->SetDopplerFactor(d, DS3D_IMMEDIATE);
    sound_listener->SetRolloffFactor(kRolloff, DS3D_IMMEDIATE);
}

int32_t SoundManager3D::PlayAt(int32_t s, float x, float y, float z, int32_t loop)
{
    // Rejects a sample index outside the sample list, as well as any call made while the manager
    // cannot play.
    if (!CanPlay() || s < 0 || s >= samples.GetCount())
        return -1;

    D3DVECTOR v = *viewer_view_dir;
    const float v_length = Length(v);
    // A zero-length view direction is left as it is. The dot product is then 0, so only the
    // distance rule can let the sound through.
    if (v_length > kTiny)
        v /= v_length;
    D3DVECTOR d = D3DVECTOR(x, y, z) - *viewer_eye;
    const float dist = Length(d);
    // A sound at the eye keeps d at zero and facing 0. Its distance of 0 still passes the distance
    // rule.
    if (dist > kTiny)
        d /= dist;
    const float facing = d.x * v.x + d.y * v.y + d.z * v.z;
    // A sound 5000 away at 90 degrees has facing 0, which is under 0.499999, and a distance over
    // 3000, so it is dropped. At 45 degrees, facing is about 0.707, so it plays at any distance.
    if (!(facing >= kViewCone - kConeSlack || dist <= kAlwaysAudible))
        return -1;

    const SoundSample *sample = GetSample(s);
    IDirectSoundBuffer *buffer = nullptr;
    // Each play gets its own buffer, created from the sample's stored description.
    if (FAILED(direct_sound->CreateSoundBuffer(&sample->description, &buffer, nullptr)) || !buffer)
        return -1;
    // The buffer is released on every failure after creation, so a failed play leaks nothing.
    if (!FillSoundBuffer(buffer, sample->data, sample->description.dwBufferBytes)) {
        buffer->Release();
        return -1;
    }
    IDirectSound3DBuffer *buffer_3d = nullptr;
    if (FAILED(buffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&buffer_3d))) ||
        !buffer_3d) {
        buffer->Release();
        return -1;
    }

    auto *instance = new SoundInstance(s, D3DVECTOR(0, 0, 0));
    instance->buffer = buffer;
    instance->buffer_3d = buffer_3d;
    StartInstance(instance, loop);
    // The previous position stays at the origin: the first update hands the
    // whole position over as velocity.
    instance->position = D3DVECTOR(x, y, z);
    // Deferred values take effect only when the listener commits them. Without a listener they
    // stay pending.
    buffer_3d->SetMinDistance((float)instance->min_distance, DS3D_DEFERRED);
    buffer_3d->SetMaxDistance((float)instance->max_distance, DS3D_DEFERRED);
    buffer_3d->SetPosition(x, y, z, DS3D_DEFERRED);
    if (sound_listener)
        sound_listener->CommitDeferredSettings();
    buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    // The index handed back is whatever AddInstance returns for the new instance.
    return AddInstance(instance);
}

int32_t SoundManager3D::PlayAtByName(const char *name, float x, float y, float z, int32_t loop)
{
    return PlayAt(FindSample(name), x, y, z, loop);
}

void SoundManager3D::Update()
{
    if (!CanPlay())
        return;
    // The base update runs before the 3D positions are pushed.
    SoundManager::Update();

    for (int32_t i = 0; i < instances.GetCount(); ++i) {
        SoundInstance *instance = GetInstance(i);
        // 2D sounds have no 3D buffer and never move.
        if (!instance->buffer_3d || instance->position == instance->previous_position)
            continue;
        const D3DVECTOR &p = instance->position;
        // Velocity is displacement per update, not per second. Moving from (0, 0, 0) to (10, 0, 0)
        // sets velocity (10, 0, 0).
        const D3DVECTOR velocity = p - instance->previous_position;
        instance->buffer_3d->SetPosition(p.x, p.y, p.z, DS3D_DEFERRED);
        instance->buffer_3d->SetVelocity(velocity.x, velocity.y, velocity.z, DS3D_DEFERRED);
        instance->previous_position = p;
    }

    if (!sound_listener)
        return;
    // The listener's velocity is its move since the last update. It is zero when the camera did
    // not move.
    const D3DVECTOR velocity = listener_pos - listener_prev_pos;
    sound_listener->SetPosition(listener_pos.x, listener_pos.y, listener_pos.z, DS3D_DEFERRED);
    sound_listener->SetVelocity(velocity.x, velocity.y, velocity.z, DS3D_DEFERRED);
    listener_prev_pos = listener_pos;
    sound_listener->SetOrientation(listener_front.x, listener_front.y, listener_front.z, listener_top.x,
                                   listener_top.y, listener_top.z, DS3D_DEFERRED);
    // One commit applies every deferred instance and listener change together.
    sound_listener->CommitDeferredSettings();
}
