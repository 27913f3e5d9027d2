/*
 * Manages sound samples and the sounds playing from them. LoadSample extracts a pack entry to a
 * temporary file, maps it with MapWaveFile and keeps the mapping in a SoundSample. Play makes a
 * fresh DirectSound buffer from that sample, fills it with the sample's bytes and adds a
 * SoundInstance that owns the buffer. Instances are addressed by list index, and Stop and Update
 * remove from the list, so a later index shifts down and an index kept from Play can come to name
 * another sound. Update must run regularly to drop finished sounds that are not paused.
 */
#include "engine/sound_manager.h"

#include <cstdio>
#include <cstring>

#include "engine/app.h"
#include "engine/resource_losses.h"
#include "engine/resource_pack.h"
#include "engine/wave_sound.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"

// Samples and instances ----------------------------------------------------

SoundSample::SoundSample(const char *sample_name, const DSBUFFERDESC &desc, BYTE *sample_data, LPCVOID mapped_view)
    : name(new char[kNameBytes]), description(desc), data(sample_data), view(mapped_view)
{
    // At most 99 bytes are copied, and the last byte is forced to zero because strncpy leaves no
    // terminator on a long source. A 150-character name keeps its first 99 characters, and a null
    // name becomes empty.
    std::strncpy(name, sample_name ? sample_name : "", kNameBytes - 1);
    name[kNameBytes - 1] = '\0';
}

SoundSample::~SoundSample()
{
    // data points into this view, so it is invalid once the sample is destroyed.
    if (view)
        UnmapViewOfFile(view);
    delete[] name;
}

// Both positions start at `at`, with the distances at 500 and 5000.
SoundInstance::SoundInstance(int32_t sample_index, const D3DVECTOR &at)
    : sample(sample_index), paused(0), loop(0), buffer(nullptr), previous_position(at), position(at),
      min_distance(500), max_distance(5000), buffer_3d(nullptr)
{
}

SoundInstance::~SoundInstance()
{
    if (buffer) {
        buffer->Stop();
        buffer->Release();
    }
    if (buffer_3d)
        buffer_3d->Release();
}

// Manager --------------------------------------------------------------------

SoundManager::SoundManager() : disabled(0), volume(100) {}

SoundManager::~SoundManager() { ReleaseAll(); }

// LoadSample and FindSample check only direct_sound, so samples still load and are found while the
// manager is disabled.
bool SoundManager::CanPlay() const { return direct_sound && !disabled; }

int32_t SoundManager::LoadSample(const char *name, const char *entry)
{
    if (!direct_sound || !entry)
        return -1;
    // Passing 1 asks the pack for a unique temporary name; without a pack the path is null.
    const char *path = resource_pack ? resource_pack->ExtractByName(entry, 1) : nullptr;
    if (!path) {
        // The one trace the game leaves: the last sample missing from the pack.
        // Only a regular file is written: a FIFO there would wait for a reader.
        if (FILE *f = crt_fopen("suka.dbg", "wb")) {
            std::fwrite(entry, 1, std::strlen(entry), f);
            std::fclose(f);
        }
    }
    DSBUFFERDESC description{};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = k3DBufferFlags;
    BYTE *data = nullptr;
    LPCVOID view = nullptr;
    // This also runs with a null path; a lost-resource note is written only when extraction
    // worked, as the pack notes the entries it fails to extract.
    if (!MapWaveFile(path, &description.lpwfxFormat, &data, &description.dwBufferBytes, &view)) {
        if (path)
            NoteLostResource(entry, "not a sound it can read");
        return -1;
    }
    auto *sample = new SoundSample(name, description, data, view);
    const int32_t index = samples.Add(sample);
    // Deleting the refused sample also unmaps its view.
    if (index < 0)
        delete sample;
    return index;
}

int32_t SoundManager::FindSample(const char *name) const
{
    if (!direct_sound || !name)
        return -1;
    // The first exact, case-sensitive match wins, so a later sample with the same name is never
    // found.
    for (int32_t i = 0; i < samples.GetCount(); ++i)
        if (std::strcmp(GetSample(i)->name, name) == 0)
            return i;
    return -1;
}

void SoundManager::UnloadSample(int32_t index)
{
    if (index < 0 || index >= samples.GetCount())
        return;
    delete static_cast<SoundSample *>(samples.GetItem(index));
    samples.RemoveAt(index);
}

void SoundManager::UnloadSampleByName(const char *name) { UnloadSample(FindSample(name)); }

void SoundManager::ReleaseSamples()
{
    for (int32_t i = 0; i < samples.GetCount(); ++i)
        delete static_cast<SoundSample *>(samples.GetItem(i));
    samples.Clear();
}

void SoundManager::StartInstance(SoundInstance *instance, int32_t loop)
{
    // Stopping and rewinding makes the buffer start from its first byte; the volume comes from the
    // current master volume.
    instance->buffer->Stop();
    instance->buffer->SetCurrentPosition(0);
    instance->buffer->SetVolume(BufferVolume());
    instance->loop = loop;
}

int32_t SoundManager::AddInstance(SoundInstance *instance)
{
    const int32_t index = instances.Add(instance);
    if (index < 0)
        delete instance;
    return index;
}

int32_t SoundManager::Play(int32_t s, int32_t loop)
{
    if (!CanPlay() || s < 0 || s >= samples.GetCount())
        return -1;
    const SoundSample *sample = GetSample(s);
    IDirectSoundBuffer *buffer = nullptr;
    // Every Play makes a new buffer, so one sample can sound several times at once.
    if (FAILED(direct_sound->CreateSoundBuffer(&sample->description, &buffer, nullptr)) || !buffer)
        return -1;
    if (!FillSoundBuffer(buffer, sample->data, sample->description.dwBufferBytes)) {
        buffer->Release();
        return -1;
    }
    auto *instance = new SoundInstance(s, D3DVECTOR(0, 0, 0));
    instance->buffer = buffer;
    StartInstance(instance, loop);
    // Playback starts before the instance is listed; if the list refuses it, AddInstance deletes
    // the instance, whose destructor stops and releases the buffer, and -1 is returned.
    buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    return AddInstance(instance);
}

int32_t SoundManager::PlayByName(const char *name, int32_t loop) { return Play(FindSample(name), loop); }

int32_t SoundManager::FindInstanceOfSample(const char *name) const
{
    if (!direct_sound || !name)
        return -1;
    for (int32_t i = 0; i < instances.GetCount(); ++i) {
        // Gives the first instance whose sample has that name; the null check covers a sample
        // index that no longer resolves.
        const SoundSample *sample = GetSample(GetInstance(i)->sample);
        if (sample && std::strcmp(sample->name, name) == 0)
            return i;
    }
    return -1;
}

void SoundManager::Stop(int32_t index)
{
    if (!CanPlay() || index < 0 || index >= instances.GetCount())
        return;
    // The destructor stops and releases the buffers; later instances move down one index.
    delete GetInstance(index);
    instances.RemoveAt(index);
}

void SoundManager::StopByName(const char *name) { Stop(FindInstanceOfSample(name)); }

void SoundManager::StopAll()
{
    if (!CanPlay())
        return;
    for (int32_t i = 0; i < instances.GetCount(); ++i)
        delete GetInstance(i);
    instances.Clear();
}

void SoundManager::Pause(int32_t index)
{
    if (!CanPlay() || index < 0 || index >= instances.GetCount())
        return;
    SoundInstance *instance = GetInstance(index);
    // Pausing twice changes nothing; the paused flag keeps Update from removing the stopped
    // buffer.
    if (instance->paused)
        return;
    instance->paused = 1;
    instance->buffer->Stop(); // the play position stays
}

void SoundManager::PauseByName(const char *name) { Pause(FindInstanceOfSample(name)); }

void SoundManager::PauseAll()
{
    // Each Pause checks CanPlay itself, so nothing changes while the manager is disabled.
    for (int32_t i = 0; i < instances.GetCount(); ++i)
        Pause(i);
}

void SoundManager::Resume(int32_t index)
{
    if (!CanPlay() || index < 0 || index >= instances.GetCount())
        return;
    SoundInstance *instance = GetInstance(index);
    if (!instance->paused)
        return;
    instance->paused = 0;
    // Play continues from the position where Pause stopped, with the looping choice made at the
    // start.
    instance->buffer->Play(0, 0, instance->loop ? DSBPLAY_LOOPING : 0);
}

void SoundManager::ResumeByName(const char *name) { Resume(FindInstanceOfSample(name)); }

void SoundManager::ResumeAll()
{
    for (int32_t i = 0; i < instances.GetCount(); ++i)
        Resume(i);
}

void SoundManager::SetVolume(int32_t v)
{
    // The comparison uses the raw argument, before clamping: with the volume at 100,
    // SetVolume(150) passes this check and clamps back to 100. At 60, BufferVolume gives (60 −
    // 100) × 50 = −2000, which is −20 dB; at 0 it gives −5000.
    if (v == volume)
        return;
    volume = v > 100 ? 100 : v < 0 ? 0 : v;
    for (int32_t i = 0; i < instances.GetCount(); ++i)
        GetInstance(i)->buffer->SetVolume(BufferVolume());
}

void SoundManager::Disable()
{
    // StopAll must run before the flag is set, because it does nothing once the manager is
    // disabled.
    StopAll();
    disabled = 1;
}

void SoundManager::ReleaseAll()
{
    if (!direct_sound)
        return;
    // While the manager is disabled, StopAll returns at once, so the instances stay listed.
    ReleaseSamples();
    StopAll();
}

void SoundManager::Update()
{
    if (!CanPlay())
        return;
    // i advances only when nothing was removed, because removal moves the next instance into slot
    // i.
    for (int32_t i = 0; i < instances.GetCount();) {
        SoundInstance *instance = GetInstance(i);
        DWORD status = 0;
        // A failed status query counts as not playing, so the instance is removed unless it is
        // paused.
        if (FAILED(instance->buffer->GetStatus(&status)))
            status = 0;
        if (status & DSBSTATUS_BUFFERLOST)
            instance->buffer->Restore(); // the data is not refilled
        // Looping sounds report as playing, so they stay until they are stopped.
        if (!(status & DSBSTATUS_PLAYING) && !instance->paused) {
            delete instance;
            instances.RemoveAt(i); // the next one moved into i
        } else {
            ++i;
        }
    }
}

// Wave-out volume ----------------------------------------------------------------

namespace {

// The two devices the helpers open in turn: 16-bit and 8-bit mono PCM at
// 22050 Hz.
WAVEFORMATEX WaveOutFormat(int bits)
{
    // Block align is bytes per sample: 16 bits gives 2 bytes and 44100 bytes per second; 8 bits
    // gives 1 byte and 22050 bytes per second.
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = (WORD)bits;
    f.nBlockAlign = (WORD)(bits / 8);
    f.nAvgBytesPerSec = 22050u * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

const int kWaveOutBits[2] = {16, 8};

} // namespace

int32_t GetWaveOutVolume()
{
    int32_t result = -1;
    // Both formats are tried in turn, so an 8-bit device that opens and answers overwrites the
    // 16-bit result.
    for (int bits : kWaveOutBits) {
        WAVEFORMATEX format = WaveOutFormat(bits);
        HWAVEOUT device = nullptr;
        if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, WAVE_ALLOWSYNC) != MMSYSERR_NOERROR)
            continue;
        DWORD level = 0;
        if (waveOutGetVolume(device, &level) == MMSYSERR_NOERROR)
            result = (int32_t)(HIWORD(level) / 65535.0 * 100); // the right channel
        waveOutClose(device);
    }
    return result;
}

void SetWaveOutVolume(int32_t percent)
{
    for (int bits : kWaveOutBits) {
        WAVEFORMATEX format = WaveOutFormat(bits);
        HWAVEOUT device = nullptr;
        if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, WAVE_ALLOWSYNC) != MMSYSERR_NOERROR)
            continue;
        const int32_t p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        // 50 percent gives 32767.5, which truncates to 32767.
        const DWORD level = (DWORD)(p / 100.0 * 65535);
        // The same level goes into the low word and the high word, so the left and right channels
        // are set equal.
        waveOutSetVolume(device, (level << 16) | level);
        waveOutClose(device);
    }
}
