#include "dsound/sound_device.h"

#include "dsound/sound_buffer.h"

#include <AL/alext.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vx::dsound {

namespace {

// Open outputs, for the process volume; the game has one at most.
std::vector<SoundDevice *> &OpenDevices()
{
    // Never destroyed: destructors of globals still come here at exit.
    static auto &devices = *new std::vector<SoundDevice *>;
    return devices;
}

DWORD process_volume = 0xFFFFFFFFu;

constexpr float kSpeedOfSound = 343.3f; // metres per second

} // namespace

// The distance factor is metres per unit; OpenAL wants the speed of sound
// in units per second.
float SpeedOfSound(float distance_factor);

std::shared_ptr<SoundDevice> SoundDevice::Open()
{
    ALCdevice *device = alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    // OpenAL Soft's limiter holds a mix's peaks at full scale instead of
    // clipping them; asked for, as its default differs between versions
    // and output types.
    const ALCint limited[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    const bool has_limiter = alcIsExtensionPresent(device, "ALC_SOFT_output_limiter") == ALC_TRUE;
    ALCcontext *context = alcCreateContext(device, has_limiter ? limited : nullptr);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::shared_ptr<SoundDevice> sound(new SoundDevice(device, context));
    sound->MakeCurrent();
    // The platform's model: full volume inside the minimum distance,
    // inverse-distance rolloff beyond it, nothing more past the maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    sound->ApplyListener();
    sound->ApplyVolume();
    return sound;
}

SoundDevice::SoundDevice(ALCdevice *device, ALCcontext *context) : device_(device), context_(context)
{
    OpenDevices().push_back(this);
}

SoundDevice::~SoundDevice()
{
    auto &devices = OpenDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
    DeleteAlBuffers(sample_memory_.Clear());
    if (alcGetCurrentContext() == context_)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

void SoundDevice::MakeCurrent()
{
    if (alcGetCurrentContext() != context_)
        alcMakeContextCurrent(context_);
}

void SoundDevice::DeleteAlBuffers(const std::vector<ALuint> &names)
{
    if (names.empty())
        return;
    MakeCurrent();
    alDeleteBuffers((ALsizei)names.size(), names.data());
}

SampleMemoryBin::Memory SoundDevice::TakeSampleMemory(size_t size) { return sample_memory_.Take(size); }

void SoundDevice::KeepSampleMemory(SampleMemoryBin::Memory memory)
{
    DeleteAlBuffers(sample_memory_.Keep(std::move(memory)));
}

void SoundDevice::ApplyListener()
{
    MakeCurrent();
    float v[3];
    ToOpenAl(listener.position, v);
    alListenerfv(AL_POSITION, v);
    ToOpenAl(AudibleVelocity(listener.velocity), v);
    alListenerfv(AL_VELOCITY, v);
    float orientation[6];
    ToOpenAl(listener.front, orientation);
    ToOpenAl(listener.top, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(listener.doppler_factor);
    alSpeedOfSound(SpeedOfSound(listener.distance_factor));
    for (SoundBuffer *buffer : buffers_3d_)
        buffer->Apply3D();
}

float SpeedOfSound(float distance_factor)
{
    float speed = kSpeedOfSound / distance_factor;
    if (!(speed <= FLT_MAX))
        speed = FLT_MAX;
    return speed < FLT_MIN ? FLT_MIN : speed;
}

D3DVECTOR SoundDevice::AudibleVelocity(const D3DVECTOR &velocity) const
{
    const double length = std::sqrt((double)velocity.x * velocity.x + (double)velocity.y * velocity.y +
                                    (double)velocity.z * velocity.z);
    const double limit = 0.5 * SpeedOfSound(listener.distance_factor) / std::max(listener.doppler_factor, 1e-6f);
    if (!(length > limit))
        return velocity;
    const float scale = (float)(limit / length);
    return D3DVECTOR(velocity.x * scale, velocity.y * scale, velocity.z * scale);
}

void SoundDevice::CommitDeferredSettings()
{
    listener = listener_pending;
    ApplyListener();
    for (SoundBuffer *buffer : buffers_3d_)
        buffer->Commit3D();
}

void SoundDevice::ApplyVolume()
{
    MakeCurrent();
    float gain = std::pow(10.0f, primary_volume / 2000.0f);
    // The two channels of the process volume cannot differ in OpenAL's
    // one listener gain: their mean stands for both.
    float left = (process_volume & 0xFFFF) / 65535.0f;
    float right = ((process_volume >> 16) & 0xFFFF) / 65535.0f;
    gain *= (left + right) / 2.0f;
    if (gain != listener_gain_) {
        listener_gain_ = gain;
        alListenerf(AL_GAIN, gain);
    }
}

void SoundDevice::Register3D(SoundBuffer *buffer) { buffers_3d_.push_back(buffer); }

void SoundDevice::Unregister3D(SoundBuffer *buffer)
{
    buffers_3d_.erase(std::remove(buffers_3d_.begin(), buffers_3d_.end(), buffer), buffers_3d_.end());
}

DWORD SoundDevice::ProcessVolume() { return process_volume; }

void SoundDevice::SetProcessVolume(DWORD volume)
{
    process_volume = volume;
    for (SoundDevice *device : OpenDevices())
        device->ApplyVolume();
}

bool SoundDevice::AnyOpen() { return !OpenDevices().empty(); }

} // namespace vx::dsound
