/*
 * Plays DirectSound buffers, their 3D interface and the listener through OpenAL. Each secondary
 * SoundBuffer owns one OpenAL source and shares a SampleStore (bytes, format, current and spare
 * OpenAL buffer, list of users) with its duplicates. Lock hands out pointers straight into the
 * store's bytes, and Unlock uploads the whole store into another OpenAL buffer and moves every
 * user's source onto it. The primary buffer has no source or store; it only forwards volume and
 * hands out the listener interface. When the last reference to a store goes, its bytes and one
 * OpenAL buffer go back to the device's bin.
 */
#include "dsound/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx::dsound {

namespace {

bool IsFinite(float v) { return std::isfinite(v); }

// Converts hundredths of a decibel to a linear gain as 10^(v/2000): 0 gives 1, -600 gives 10^-0.3,
// about 0.5, and -10000 gives 10^-5.
float GainOf(LONG hundredths_db) { return std::pow(10.0f, hundredths_db / 2000.0f); }

} // namespace

SampleStore::~SampleStore()
{
    // Every user has let go of the OpenAL buffers by now; one goes on
    // with the bytes to the next sound of their size.
    SampleMemoryBin::Memory memory{std::move(bytes), al_buffer ? al_buffer : spare_al_buffer};
    // When both a current and a spare OpenAL buffer exist, only the current one travels to the bin
    // with the bytes, so the spare is deleted here.
    if (al_buffer && spare_al_buffer) {
        device->MakeCurrent();
        alDeleteBuffers(1, &spare_al_buffer);
    }
    device->KeepSampleMemory(std::move(memory));
}

// Buffers -------------------------------------------------------------------

SoundBuffer::SoundBuffer(std::shared_ptr<SoundDevice> device, DWORD flags)
    : device_(std::move(device)), flags_(flags), primary_(true)
{
}

SoundBuffer::SoundBuffer(std::shared_ptr<SoundDevice> device, DWORD flags, std::shared_ptr<SampleStore> store)
    : device_(std::move(device)), flags_(flags), primary_(false), store_(std::move(store))
{
    // The buffer joins the store's users before its source is made, so any later Upload moves this
    // source too; 3D buffers also register with the device.
    store_->users.push_back(this);
    CreateSource();
    if (flags_ & DSBCAPS_CTRL3D)
        device_->Register3D(this);
}

SoundBuffer::~SoundBuffer()
{
    // The primary buffer has no source and is in no store's user list, so it has nothing to undo.
    if (primary_)
        return;
    device_->MakeCurrent();
    if (flags_ & DSBCAPS_CTRL3D)
        device_->Unregister3D(this);
    if (source_) {
        alSourceStop(source_);
        // The store's OpenAL buffer is detached before the source is deleted, so it is attached to
        // no source when it is later reused or deleted.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
    }
    auto &users = store_->users;
    // Leaving the user list keeps Upload from reaching this buffer after it is destroyed.
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

void SoundBuffer::CreateSource()
{
    device_->MakeCurrent();
    alGetError(); // only this call's error counts below
    alGenSources(1, &source_);
    // On failure source_ stays 0, which makes the Apply methods return early and makes Play fail.
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return;
    }
    // A store that was never uploaded has no OpenAL buffer yet; the source stays empty until
    // Upload attaches one.
    if (store_->al_buffer)
        alSourcei(source_, AL_BUFFER, (ALint)store_->al_buffer);
    ApplyGain();
    ApplyPitch();
    if (flags_ & DSBCAPS_CTRL3D) {
        Apply3D();
    } else {
        // A plain buffer plays at the listener, untouched by distance.
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        ApplyPan();
    }
}

ALint SoundBuffer::AlState()
{
    // A buffer without a source reads as never played.
    if (!source_)
        return AL_INITIAL;
    device_->MakeCurrent();
    ALint state = AL_INITIAL;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
}

DWORD SoundBuffer::PlayPosition()
{
    // While playing or paused, the position is OpenAL's byte offset; in the initial state it is
    // position_, where Stop, SetCurrentPosition and AttachStoreBuffer leave it after rewinding the
    // source.
    switch (AlState()) {
    case AL_PLAYING:
    case AL_PAUSED: {
        ALint offset = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &offset);
        return offset < 0 ? 0 : (DWORD)offset;
    }
    case AL_STOPPED:
        // Played to its end: the next Play starts from the beginning.
        return 0;
    default:
        return position_;
    }
}

HRESULT SoundBuffer::QueryInterface(REFIID riid, void **out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Only buffers made with DSBCAPS_CTRL3D hand out anything: the primary buffer gives a new
    // listener object, a secondary buffer gives a new 3D-buffer object on each call.
    if (!(flags_ & DSBCAPS_CTRL3D))
        return E_NOINTERFACE;
    if (primary_ && riid == IID_IDirectSound3DListener) {
        *out = static_cast<IDirectSound3DListener *>(new SoundListener(device_));
        return DS_OK;
    }
    if (!primary_ && riid == IID_IDirectSound3DBuffer) {
        *out = static_cast<IDirectSound3DBuffer *>(new Sound3DBuffer(this));
        return DS_OK;
    }
    return E_NOINTERFACE;
}

HRESULT SoundBuffer::GetCurrentPosition(LPDWORD play_cursor, LPDWORD write_cursor)
{
    if (primary_) {
        if (play_cursor)
            *play_cursor = 0;
        if (write_cursor)
            *write_cursor = 0;
        return DS_OK;
    }
    DWORD play = PlayPosition();
    if (play_cursor)
        *play_cursor = play;
    if (write_cursor) {
        DWORD write = play;
        // The lead uses integer division, for example 22050 Hz 16-bit mono: 22050 / 100 = 220
        // frames * 2 = 440 bytes, and the cursor wraps modulo the store size.
        if (AlState() == AL_PLAYING) {
            // The mixer reads ahead: the write cursor leads by about 10 ms.
            DWORD lead = store_->frequency / 100 * store_->block_align;
            write = (DWORD)((play + lead) % store_->bytes.size());
        }
        *write_cursor = write;
    }
    return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LONG *volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *volume = primary_ ? device_->primary_volume : volume_;
    return DS_OK;
}

HRESULT SoundBuffer::GetPan(LONG *pan)
{
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    *pan = pan_;
    return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(LPDWORD frequency)
{
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    *frequency = frequency_ ? frequency_ : store_->frequency;
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(LPDWORD status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    *status = 0;
    if (primary_)
        return DS_OK;
    // The looping flag is reported only while the source is playing.
    if (AlState() == AL_PLAYING) {
        *status |= DSBSTATUS_PLAYING;
        if (looping_)
            *status |= DSBSTATUS_LOOPING;
    }
    // Nothing takes the output away from a buffer here, so none is lost.
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *region1, LPDWORD bytes1, LPVOID *region2,
                          LPDWORD bytes2, DWORD flags)
{
    if (!region1 || !bytes1)
        return DSERR_INVALIDPARAM;
    *region1 = nullptr;
    *bytes1 = 0;
    if (region2)
        *region2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    if (primary_)
        return DSERR_PRIOLEVELNEEDED;
    const DWORD size = (DWORD)store_->bytes.size();
    // DSBLOCK_ENTIREBUFFER overrides offset and bytes; DSBLOCK_FROMWRITECURSOR replaces only the
    // offset, with the write cursor, and drops the play cursor.
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
        DWORD play = 0;
        GetCurrentPosition(&play, &offset);
    }
    // A zero or oversized length is refused here, so at most one wrap is possible below.
    if (bytes == 0 || bytes > size || offset >= size)
        return DSERR_INVALIDPARAM;
    // The regions point into the shared bytes, so writes reach every duplicate but are heard only
    // after Unlock uploads them.
    uint8_t *data = store_->bytes.data();
    // Wrapping example: size 1000, offset 900, bytes 300 give 100 bytes at 900 and 200 bytes at
    // the start; without region2 the caller gets only the first 100.
    DWORD first = std::min(bytes, size - offset);
    *region1 = data + offset;
    *bytes1 = first;
    if (first < bytes && region2 && bytes2) {
        *region2 = data;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2)
{
    if (primary_)
        return DSERR_INVALIDCALL;
    const uint8_t *begin = store_->bytes.data();
    const uint8_t *end = begin + store_->bytes.size();
    // A null region passes, and a non-null one must start inside the store with its byte count
    // fitting before the end.
    auto inside = [&](LPVOID region, DWORD bytes) {
        const uint8_t *p = static_cast<const uint8_t *>(region);
        return !region || (p >= begin && p <= end && bytes <= (DWORD)(end - p));
    };
    if (!region1 || !inside(region1, bytes1) || !inside(region2, bytes2))
        return DSERR_INVALIDPARAM;
    // The whole store is uploaded, whatever part was written.
    Upload();
    return DS_OK;
}

void SoundBuffer::Upload()
{
    SampleStore &store = *store_;
    device_->MakeCurrent();
    // OpenAL takes whole frames only.
    ALsizei size = (ALsizei)(store.bytes.size() / store.block_align * store.block_align);
    alGetError();
    // The spare is taken out of the store first, so if filling it fails and it is deleted, the
    // store holds no name of a deleted buffer.
    ALuint fresh = std::exchange(store.spare_al_buffer, 0);
    if (!fresh) {
        alGenBuffers(1, &fresh);
        if (alGetError() != AL_NO_ERROR)
            return;
    }
    alBufferData(fresh, store.format, store.bytes.data(), size, (ALsizei)store.frequency);
    // On failure the store keeps its current buffer and no source is touched.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &fresh);
        return;
    }
    // A buffer on a source cannot be refilled, so every user of the store
    // moves to the new copy.
    ALuint old = store.al_buffer;
    store.al_buffer = fresh;
    // Each user's source moves to the new copy; after the loop, no source holds the old buffer.
    for (SoundBuffer *user : store.users)
        user->AttachStoreBuffer();
    // No source has the old copy any more: the next refill goes there.
    store.spare_al_buffer = old;
}

void SoundBuffer::AttachStoreBuffer()
{
    if (!source_)
        return;
    // State and position are read before the stop, because a stopped source would report position
    // 0.
    const bool playing = AlState() == AL_PLAYING;
    const DWORD position = PlayPosition();
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, (ALint)store_->al_buffer);
    // Rewinding puts the source in the initial state, so PlayPosition reads position_ from then
    // on.
    alSourceRewind(source_);
    position_ = position;
    // Only a playing source restarts at the same byte; otherwise the next Play starts from
    // position_.
    if (playing) {
        alSourcei(source_, AL_BYTE_OFFSET, (ALint)position_);
        alSourcePlay(source_);
    }
}

HRESULT SoundBuffer::Play(DWORD, DWORD, DWORD flags)
{
    if (primary_)
        return DS_OK;
    if (!source_)
        return DSERR_GENERIC;
    // Looping is set even on a source that is already playing, and a second Play call changes
    // nothing else.
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    device_->MakeCurrent();
    alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    const ALint state = AlState();
    if (state == AL_PLAYING)
        return DS_OK;
    // A buffer never filled holds silence, and plays it.
    if (!store_->al_buffer)
        Upload();
    // If the upload failed, Play still reports success and nothing sounds.
    if (!store_->al_buffer)
        return DS_OK;
    // The start is the remembered position, or 0 after the sound has played to its end.
    const DWORD start = PlayPosition();
    // The error queue is cleared, so only the rewind, offset and play calls decide the result.
    alGetError();
    alSourceRewind(source_);
    alSourcei(source_, AL_BYTE_OFFSET, (ALint)start);
    alSourcePlay(source_);
    return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
}

HRESULT SoundBuffer::Stop()
{
    if (primary_ || !source_)
        return DS_OK;
    // The play position stays where the sound stopped.
    position_ = PlayPosition();
    alSourceRewind(source_);
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position)
{
    if (primary_)
        return DSERR_INVALIDCALL;
    if (position >= store_->bytes.size())
        return DSERR_INVALIDPARAM;
    // The position is rounded down to a whole frame: with block_align 4, 1003 becomes 1000.
    position -= position % store_->block_align;
    if (!source_)
        return DS_OK;
    // A playing source jumps at once; otherwise the position waits in position_ for the next Play.
    if (AlState() == AL_PLAYING) {
        alSourcei(source_, AL_BYTE_OFFSET, (ALint)position);
    } else {
        alSourceRewind(source_);
        position_ = position;
    }
    return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume)
{
    if (!(flags_ & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    if (primary_) {
        device_->primary_volume = volume;
        device_->ApplyVolume();
        return DS_OK;
    }
    volume_ = volume;
    ApplyGain();
    return DS_OK;
}

HRESULT SoundBuffer::SetPan(LONG pan)
{
    if (!(flags_ & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    pan_ = pan;
    ApplyPan();
    return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency)
{
    if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is allowed outside the range and means the store's own rate.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    frequency_ = frequency;
    ApplyPitch();
    return DS_OK;
}

HRESULT SoundBuffer::Restore() { return DS_OK; }

void SoundBuffer::ApplyGain()
{
    if (!source_)
        return;
    device_->MakeCurrent();
    alSourcef(source_, AL_GAIN, GainOf(volume_));
}

void SoundBuffer::ApplyPitch()
{
    if (!source_)
        return;
    device_->MakeCurrent();
    // The pitch is the requested rate over the recorded one: a 22050 Hz store at 44100 plays at
    // pitch 2.0.
    float pitch = frequency_ ? (float)frequency_ / (float)store_->frequency : 1.0f;
    alSourcef(source_, AL_PITCH, pitch);
}

void SoundBuffer::ApplyPan()
{
    // 3D buffers are placed by Apply3D instead, so pan does not apply to them.
    if (!source_ || (flags_ & DSBCAPS_CTRL3D))
        return;
    device_->MakeCurrent();
    // The pan attenuates the far side by |pan| hundredths of a decibel;
    // a mono source is turned toward the near side as far as that takes.
    float far_side = GainOf(-std::abs(pan_));
    // The far side's gain sets the turn: pan 0 gives gain 1, angle 0, position (0, 0, -1),
    // straight ahead; pan -10000 gives gain 10^-5, about -90 degrees, to the left; pan 600 gives
    // about 0.5, about 45 degrees to the right.
    float angle = (1.0f - far_side) * 1.5707963f * (pan_ < 0 ? -1.0f : 1.0f);
    alSource3f(source_, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
}

SoundBuffer *SoundBuffer::Duplicate()
{
    // The copy shares the store, gets its own source and starts stopped; looping and play position
    // are not carried over.
    auto *copy = new SoundBuffer(device_, flags_, store_);
    copy->volume_ = volume_;
    copy->pan_ = pan_;
    copy->frequency_ = frequency_;
    copy->settings_3d_ = settings_3d_;
    // Pending 3D settings are copied too, so a later commit gives the copy the same values as the
    // original.
    copy->pending_3d_ = pending_3d_;
    copy->ApplyGain();
    copy->ApplyPitch();
    if (flags_ & DSBCAPS_CTRL3D)
        copy->Apply3D();
    else
        copy->ApplyPan();
    return copy;
}

void SoundBuffer::Commit3D()
{
    // The deferred settings become current and are applied in one step.
    settings_3d_ = pending_3d_;
    Apply3D();
}

void SoundBuffer::Apply3D()
{
    if (!source_)
        return;
    device_->MakeCurrent();
    const Buffer3DSettings &s = settings_3d_;
    float v[3];
    // Disabled 3D places the sound at the listener with no distance effect, like a plain buffer.
    if (s.mode == DS3DMODE_DISABLE) {
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source_, AL_POSITION, 0, 0, 0);
        alSource3f(source_, AL_VELOCITY, 0, 0, 0);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        return;
    }
    alSourcei(source_, AL_SOURCE_RELATIVE, s.mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    ToOpenAl(s.position, v);
    alSourcefv(source_, AL_POSITION, v);
    // The velocity passes through the device's AudibleVelocity before OpenAL sees it, and the
    // rolloff comes from the listener's current settings, not its pending ones.
    ToOpenAl(device_->AudibleVelocity(s.velocity), v);
    alSourcefv(source_, AL_VELOCITY, v);
    alSourcef(source_, AL_REFERENCE_DISTANCE, s.min_distance);
    alSourcef(source_, AL_MAX_DISTANCE, s.max_distance);
    alSourcef(source_, AL_ROLLOFF_FACTOR, device_->listener.rolloff_factor);
}

// 3D buffer interface ---------------------------------------------------------

Sound3DBuffer::Sound3DBuffer(SoundBuffer *buffer) : buffer_(buffer) { buffer_->AddRef(); }

// The interface holds a reference to its buffer for its whole life, taken in the constructor and
// dropped here.
Sound3DBuffer::~Sound3DBuffer() { buffer_->Release(); }

HRESULT Sound3DBuffer::GetMinDistance(D3DVALUE *distance)
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = buffer_->Settings3D().min_distance;
    return DS_OK;
}

HRESULT Sound3DBuffer::GetMaxDistance(D3DVALUE *distance)
{
    if (!distance)
        return DSERR_INVALIDPARAM;
    *distance = buffer_->Settings3D().max_distance;
    return DS_OK;
}

HRESULT Sound3DBuffer::GetMode(LPDWORD mode)
{
    if (!mode)
        return DSERR_INVALIDPARAM;
    *mode = buffer_->Settings3D().mode;
    return DS_OK;
}

HRESULT Sound3DBuffer::GetPosition(D3DVECTOR *position)
{
    if (!position)
        return DSERR_INVALIDPARAM;
    *position = buffer_->Settings3D().position;
    return DS_OK;
}

HRESULT Sound3DBuffer::SetMinDistance(D3DVALUE distance, DWORD apply)
{
    // NaN, infinite, zero and negative distances are refused.
    if (!IsFinite(distance) || distance <= 0.0f)
        return DSERR_INVALIDPARAM;
    return buffer_->Change3D(apply, [&](Buffer3DSettings &s) { s.min_distance = distance; });
}

HRESULT Sound3DBuffer::SetMaxDistance(D3DVALUE distance, DWORD apply)
{
    if (!IsFinite(distance) || distance <= 0.0f)
        return DSERR_INVALIDPARAM;
    return buffer_->Change3D(apply, [&](Buffer3DSettings &s) { s.max_distance = distance; });
}

HRESULT Sound3DBuffer::SetMode(DWORD mode, DWORD apply)
{
    // Only the three known modes are accepted.
    if (mode != DS3DMODE_NORMAL && mode != DS3DMODE_HEADRELATIVE && mode != DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    return buffer_->Change3D(apply, [&](Buffer3DSettings &s) { s.mode = mode; });
}

HRESULT Sound3DBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(z))
        return DSERR_INVALIDPARAM;
    return buffer_->Change3D(apply, [&](Buffer3DSettings &s) { s.position = D3DVECTOR(x, y, z); });
}

HRESULT Sound3DBuffer::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(z))
        return DSERR_INVALIDPARAM;
    return buffer_->Change3D(apply, [&](Buffer3DSettings &s) { s.velocity = D3DVECTOR(x, y, z); });
}

// Listener ------------------------------------------------------------------------

SoundListener::SoundListener(std::shared_ptr<SoundDevice> device) : device_(std::move(device)) {}

template <typename Change> HRESULT SoundListener::ChangeListener(DWORD apply, Change change)
{
    // The pending settings always take the change; an immediate change also updates the current
    // settings and applies them. A deferred position followed by an immediate velocity therefore
    // applies only the velocity now, while both stay pending for the next commit.
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    change(device_->listener_pending);
    if (apply == DS3D_IMMEDIATE) {
        change(device_->listener);
        device_->ApplyListener();
    }
    return DS_OK;
}

HRESULT SoundListener::GetDistanceFactor(D3DVALUE *factor)
{
    if (!factor)
        return DSERR_INVALIDPARAM;
    *factor = device_->listener.distance_factor;
    return DS_OK;
}

HRESULT SoundListener::GetDopplerFactor(D3DVALUE *factor)
{
    if (!factor)
        return DSERR_INVALIDPARAM;
    *factor = device_->listener.doppler_factor;
    return DS_OK;
}

HRESULT SoundListener::GetRolloffFactor(D3DVALUE *factor)
{
    if (!factor)
        return DSERR_INVALIDPARAM;
    *factor = device_->listener.rolloff_factor;
    return DS_OK;
}

HRESULT SoundListener::SetDistanceFactor(D3DVALUE factor, DWORD apply)
{
    // The range test is written negated so that NaN, which fails every comparison, is refused as
    // well.
    if (!(factor >= DS3D_MINDISTANCEFACTOR && factor <= DS3D_MAXDISTANCEFACTOR))
        return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) { l.distance_factor = factor; });
}

HRESULT SoundListener::SetDopplerFactor(D3DVALUE factor, DWORD apply)
{
    if (!(factor >= DS3D_MINDOPPLERFACTOR && factor <= DS3D_MAXDOPPLERFACTOR))
        return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) { l.doppler_factor = factor; });
}

HRESULT SoundListener::SetRolloffFactor(D3DVALUE factor, DWORD apply)
{
    if (!(factor >= DS3D_MINROLLOFFFACTOR && factor <= DS3D_MAXROLLOFFFACTOR))
        return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) { l.rolloff_factor = factor; });
}

HRESULT SoundListener::SetOrientation(D3DVALUE front_x, D3DVALUE front_y, D3DVALUE front_z, D3DVALUE top_x,
                                      D3DVALUE top_y, D3DVALUE top_z, DWORD apply)
{
    // All six components must be finite before either vector changes.
    const float all[6] = {front_x, front_y, front_z, top_x, top_y, top_z};
    for (float v : all)
        if (!IsFinite(v))
            return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) {
        l.front = D3DVECTOR(front_x, front_y, front_z);
        l.top = D3DVECTOR(top_x, top_y, top_z);
    });
}

HRESULT SoundListener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(z))
        return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) { l.position = D3DVECTOR(x, y, z); });
}

HRESULT SoundListener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply)
{
    if (!IsFinite(x) || !IsFinite(y) || !IsFinite(z))
        return DSERR_INVALIDPARAM;
    return ChangeListener(apply, [&](ListenerSettings &l) { l.velocity = D3DVECTOR(x, y, z); });
}

HRESULT SoundListener::CommitDeferredSettings()
{
    // The device holds the pending settings, so committing goes through it.
    device_->CommitDeferredSettings();
    return DS_OK;
}

} // namespace vx::dsound
