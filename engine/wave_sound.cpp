/*
 * Starts and releases DirectSound through three globals, and turns WAV data into sound buffers. A
 * sample is looked up first as a program resource of type WAV and then as a mapped file; ParseWave
 * locates the format and data chunks inside either, and FillSoundBuffer copies the data into a
 * buffer created with the parsed format. Each loader unmaps the view after filling, while a sound
 * set keeps its view to refill lost buffers. Sound sets rotate among duplicated buffers so that a
 * sample can overlap itself.
 */
#include "engine/wave_sound.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel.h"

IDirectSound *direct_sound = nullptr;
IDirectSoundBuffer *primary_buffer = nullptr;
IDirectSound3DListener *sound_listener = nullptr;

namespace {

// The smallest "fmt " chunk DirectSound can take: the format up to the
// block alignment.
constexpr uint32_t kMinFormatBytes = 14;

// Little-endian 32-bit read byte by byte, so it needs no alignment; bytes 24 00 00 00 give 36.
uint32_t ReadU32(const BYTE *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

bool IsTag(const BYTE *p, const char *tag) { return std::memcmp(p, tag, 4) == 0; }

DSBUFFERDESC Description(DWORD flags, WAVEFORMATEX *format, DWORD size)
{
    DSBUFFERDESC d{};
    d.dwSize = sizeof(DSBUFFERDESC);
    d.dwFlags = flags;
    d.dwBufferBytes = size;
    d.lpwfxFormat = format;
    return d;
}

// Where a sample's data came from: a program resource (nothing to free) or
// a mapped file (its view).
struct WaveSource {
    WAVEFORMATEX *format = nullptr;
    BYTE *data = nullptr;
    DWORD size = 0;
    LPCVOID view = nullptr;
};

bool FindWave(const char *name, WaveSource &out)
{
    // Clears every field first, so a failed lookup leaves no stale pointer and Unmap sees a null
    // view.
    out = WaveSource{};
    // The program resource is preferred; the file is mapped only when no resource of that name is
    // found, and resource data leaves the view null.
    if (LoadWaveResource(nullptr, name, &out.format, &out.data, &out.size))
        return true;
    return MapWaveFile(name, &out.format, &out.data, &out.size, &out.view) != 0;
}

void Unmap(WaveSource &source)
{
    // A null view means resource data, which has nothing to free; clearing the view makes a second
    // call harmless.
    if (source.view)
        UnmapViewOfFile(source.view);
    source.view = nullptr;
}

IDirectSoundBuffer *LoadBufferWithFlags(IDirectSound *ds, const char *name, DWORD flags)
{
    if (!ds || !name)
        return nullptr;
    WaveSource source;
    if (!FindWave(name, source))
        return nullptr;
    DSBUFFERDESC d = Description(flags, source.format, source.size);
    IDirectSoundBuffer *buffer = nullptr;
    if (FAILED(ds->CreateSoundBuffer(&d, &buffer, nullptr)) || !buffer) {
        Unmap(source);
        return nullptr;
    }
    // The sample is copied into the buffer, so the view is unmapped whether the filling worked or
    // not.
    if (!FillSoundBuffer(buffer, source.data, source.size)) {
        buffer->Release();
        buffer = nullptr;
    }
    Unmap(source);
    return buffer;
}

DWORD StatusOf(IDirectSoundBuffer *buffer)
{
    DWORD status = 0;
    // A missing buffer or a failed query reads as status 0: neither playing nor lost.
    if (!buffer || FAILED(buffer->GetStatus(&status)))
        return 0;
    return status;
}

} // namespace

HRESULT InitSound(HWND window)
{
    // Each step needs the object made by the previous one, so the first failure returns at once.
    HRESULT hr = DirectSoundCreate(nullptr, &direct_sound, nullptr);
    if (FAILED(hr))
        return hr;
    hr = direct_sound->SetCooperativeLevel(window, DSSCL_NORMAL);
    if (FAILED(hr))
        return hr;
    // The primary buffer takes no format and no size; the listener is obtained from it.
    DSBUFFERDESC d = Description(kPrimaryBufferFlags, nullptr, 0);
    hr = direct_sound->CreateSoundBuffer(&d, &primary_buffer, nullptr);
    if (FAILED(hr))
        return hr;
    hr = primary_buffer->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&sound_listener));
    if (FAILED(hr))
        return hr;
    // Above the largest factor, so refused; start-up sets 5.0 afterwards.
    sound_listener->SetDopplerFactor(100.0f, DS3D_IMMEDIATE);
    return 0;
}

HRESULT ReleaseSound()
{
    // With no DirectSound object nothing was started; the listener and primary buffer are released
    // before the object that made them.
    if (!direct_sound)
        return 0;
    if (sound_listener) {
        sound_listener->Release();
        sound_listener = nullptr;
    }
    if (primary_buffer) {
        primary_buffer->Release();
        primary_buffer = nullptr;
    }
    direct_sound->Release();
    direct_sound = nullptr;
    return 0;
}

void SoundStartHook() {}

int32_t ParseWave(const void *wave, uint32_t length, WAVEFORMATEX **format, BYTE **data, DWORD *size)
{
    if (format)
        *format = nullptr;
    if (data)
        *data = nullptr;
    if (size)
        *size = 0;
    const BYTE *bytes = static_cast<const BYTE *>(wave);
    // Needs the 12-byte RIFF header: the tag, the size, then WAVE.
    if (!bytes || length < 12 || !IsTag(bytes, "RIFF") || !IsTag(bytes + 8, "WAVE"))
        return 0;
    // The RIFF data must lie inside what we were given: a size that claims
    // more would walk past the end of the file.
    const uint64_t end = 8ull + ReadU32(bytes + 4);
    // Example: a RIFF size of 36 gives an end of 44, which a 40-byte file refuses.
    if (end > length)
        return 0;

    bool want_format = format != nullptr;
    bool want_data = data != nullptr || size != nullptr;
    if (!want_format && !want_data)
        return 1;
    uint64_t at = 12;
    while (at < end) {
        if (at + 8 > end)
            return 0;
        const BYTE *chunk = bytes + at;
        const uint32_t chunk_size = ReadU32(chunk + 4);
        const uint64_t body = at + 8;
        const bool is_format = IsTag(chunk, "fmt ") && want_format;
        const bool is_data = IsTag(chunk, "data") && want_data;
        // Only wanted chunks are bounds-checked here; an unwanted chunk that runs past the end
        // makes the next position fall outside and the parse fails.
        if ((is_format || is_data) && body + chunk_size > end)
            return 0; // a wanted chunk that runs past the end
        if (is_format) {
            if (chunk_size < kMinFormatBytes)
                return 0;
            *format = reinterpret_cast<WAVEFORMATEX *>(const_cast<BYTE *>(bytes + body));
            want_format = false;
        } else if (is_data) {
            if (data)
                *data = const_cast<BYTE *>(bytes + body);
            if (size)
                *size = chunk_size;
            want_data = false;
        }
        // Stops as soon as every wanted chunk is found, so chunks after them are never examined.
        if (!want_format && !want_data)
            return 1;
        // Chunks are padded to an even length: a 7-byte chunk at 12 puts the next header at 12 + 8
        // + 7 + 1 = 28.
        at = body + chunk_size + (chunk_size & 1);
    }
    return 0;
}

int32_t MapWaveFile(const char *path, WAVEFORMATEX **format, BYTE **data, DWORD *size, LPCVOID *view)
{
    // Without a place for the view the data could never be unmapped.
    if (!view)
        return 0;
    *view = nullptr;
    if (!path)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD high = 0;
    const DWORD length = GetFileSize(file, &high);
    HANDLE mapping = nullptr;
    // Mapped only when the size fits in 32 bits and is not the error value, since ParseWave takes
    // a 32-bit length.
    if (high == 0 && length != INVALID_FILE_SIZE)
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // The view keeps the file and the mapping alive, so both handles can be closed at once.
    CloseHandle(file);
    if (!mapping)
        return 0;
    LPVOID mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!mapped)
        return 0;
    // Data that is not valid WAV is unmapped here, leaving *view null.
    if (!ParseWave(mapped, length, format, data, size)) {
        UnmapViewOfFile(mapped);
        return 0;
    }
    *view = mapped;
    return 1;
}

int32_t LoadWaveResource(HMODULE module, const char *name, WAVEFORMATEX **format, BYTE **data, DWORD *size)
{
    if (!name)
        return 0;
    HRSRC resource = FindResourceA(module, name, "WAV");
    if (!resource)
        return 0;
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded)
        return 0;
    const void *bytes = LockResource(loaded);
    if (!bytes)
        return 0;
    // Resource memory stays loaded with the module, so the returned pointers need no release.
    return ParseWave(bytes, SizeofResource(module, resource), format, data, size);
}

int32_t FillSoundBuffer(IDirectSoundBuffer *buffer, const BYTE *data, DWORD size)
{
    if (!buffer || !data || size == 0)
        return 0;
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // Locking size bytes from offset 0 may give two regions; the data is split across them in
    // order.
    if (FAILED(buffer->Lock(0, size, &part1, &bytes1, &part2, &bytes2, 0)))
        return 0;
    // Never copy more than the caller has, whatever the regions claim.
    if (bytes1 > size)
        bytes1 = size;
    if (part1)
        std::memcpy(part1, data, bytes1);
    if (part2 && bytes2) {
        // Example: size 100 with a first region of 60 leaves at most 40 bytes for the second.
        if (bytes2 > size - bytes1)
            bytes2 = size - bytes1;
        std::memcpy(part2, data + bytes1, bytes2);
    }
    buffer->Unlock(part1, bytes1, part2, bytes2);
    return 1;
}

IDirectSoundBuffer *LoadSoundBuffer(IDirectSound *ds, const char *name)
{
    return LoadBufferWithFlags(ds, name, kPlainBufferFlags);
}

IDirectSoundBuffer *Load3DSoundBuffer(IDirectSound *ds, const char *name)
{
    return LoadBufferWithFlags(ds, name, k3DBufferFlags);
}

int32_t ReloadSoundBuffer(IDirectSoundBuffer *buffer, const char *name)
{
    if (!buffer || !name)
        return 0;
    WaveSource source;
    if (!FindWave(name, source))
        return 0;
    int32_t ok = 0;
    // A lost buffer must be restored before it can be locked and filled again.
    if (SUCCEEDED(buffer->Restore()))
        ok = FillSoundBuffer(buffer, source.data, source.size);
    Unmap(source);
    return ok;
}

SoundSet *CreateSoundSet(IDirectSound *ds, const char *name, int32_t count)
{
    if (!ds || !name)
        return nullptr;
    // The file is tried in any case; when both exist its data is kept.
    WaveSource resource, file;
    const bool in_resource = LoadWaveResource(nullptr, name, &resource.format, &resource.data, &resource.size) != 0;
    const bool in_file = MapWaveFile(name, &file.format, &file.data, &file.size, &file.view) != 0;
    if (!in_resource && !in_file)
        return nullptr;
    // When the file was mapped, its data and view go to the set; with resource data only, the view
    // stays null.
    const WaveSource &source = in_file ? file : resource;

    if (count < 1)
        count = 1;
    // One allocation holds the set and, right after it, count buffer pointers; calloc leaves
    // current 0 and every pointer null, so FreeSoundSet can run on a half-built set.
    const size_t bytes = sizeof(SoundSet) + sizeof(IDirectSoundBuffer *) * (size_t)count;
    auto *set = static_cast<SoundSet *>(std::calloc(1, bytes));
    if (!set) {
        Unmap(file);
        return nullptr;
    }
    set->buffers = reinterpret_cast<IDirectSoundBuffer **>(set + 1);
    set->count = count;
    set->data = source.data;
    set->size = source.size;
    set->view = file.view; // kept mapped: lost buffers are refilled from it

    set->buffers[0] = LoadSoundBuffer(ds, name);
    // A set without its first buffer would hand out a null buffer.
    if (!set->buffers[0]) {
        FreeSoundSet(set);
        return nullptr;
    }
    for (int32_t i = 1; i < count; ++i) {
        // A duplicate shares the first buffer's sample memory; when duplication fails, a
        // separately loaded buffer takes the slot.
        if (FAILED(ds->DuplicateSoundBuffer(set->buffers[0], &set->buffers[i])) || !set->buffers[i]) {
            set->buffers[i] = LoadSoundBuffer(ds, name);
            if (!set->buffers[i]) {
                FreeSoundSet(set);
                return nullptr;
            }
        }
    }
    return set;
}

void FreeSoundSet(SoundSet *set)
{
    if (!set)
        return;
    // Null slots are skipped, so a set freed partway through creation releases only the buffers
    // that were made.
    for (int32_t i = 0; i < set->count; ++i)
        if (set->buffers[i])
            set->buffers[i]->Release();
    if (set->view)
        UnmapViewOfFile(set->view);
    std::free(set);
}

IDirectSoundBuffer *GetFreeSoundBuffer(SoundSet *set)
{
    if (!set)
        return nullptr;
    // Example with 3 buffers: if buffer 0 plays, current becomes 1; if 1 plays as well it is
    // stopped and rewound for reuse, so only one step around the ring is tried.
    IDirectSoundBuffer *b = set->buffers[set->current];
    DWORD status = StatusOf(b);
    if (status & DSBSTATUS_PLAYING) {
        // A single-buffer set cannot overlap itself, so a playing sample is left alone and nothing
        // is returned.
        if (set->count < 2)
            return nullptr;
        set->current = (set->current + 1) % set->count;
        b = set->buffers[set->current];
        status = StatusOf(b);
        if (status & DSBSTATUS_PLAYING) {
            b->Stop();
            b->SetCurrentPosition(0);
        }
    }
    // A lost buffer is restored and refilled from the set's kept data before it is handed out.
    if (status & DSBSTATUS_BUFFERLOST) {
        if (FAILED(b->Restore()) || !FillSoundBuffer(b, set->data, set->size))
            return nullptr;
    }
    return b;
}

int32_t PlaySoundSet(SoundSet *set, DWORD flags)
{
    if (!set)
        return 0;
    if ((flags & DSBPLAY_LOOPING) && set->count > 1)
        return 0;
    IDirectSoundBuffer *b = GetFreeSoundBuffer(set);
    if (!b)
        return 0;
    return SUCCEEDED(b->Play(0, 0, flags)) ? 1 : 0;
}

int32_t StopSoundSet(SoundSet *set)
{
    if (!set)
        return 0;
    // Every buffer is stopped and rewound, so the next play starts the sample from its first byte.
    for (int32_t i = 0; i < set->count; ++i) {
        if (!set->buffers[i])
            continue;
        set->buffers[i]->Stop();
        set->buffers[i]->SetCurrentPosition(0);
    }
    return 1;
}
