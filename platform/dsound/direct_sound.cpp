// IDirectSound over one OpenAL output, and DirectSoundCreate.
#include "dsound/quiet_open.h"
#include "dsound/sound_buffer.h"
#include "dsound/sound_device.h"

#include <cstring>
#include <utility>

// Our own identifiers; only QueryInterface compares them.
const IID IID_IDirectSound3DListener = {0x7b1e5a01, 0x3c2d, 0x4e8f, {0x9a, 0x10, 0x56, 0x78, 0x31, 0x4c, 0x00, 0x01}};
const IID IID_IDirectSound3DBuffer = {0x7b1e5a01, 0x3c2d, 0x4e8f, {0x9a, 0x10, 0x56, 0x78, 0x31, 0x4c, 0x00, 0x02}};

namespace vx::dsound {

namespace {

// The description's size as the platform's 32-bit programs give it, or
// this build's own.
constexpr DWORD kDescriptionSize32 = 36;

// Reads only the first 14 bytes of the format, the fields every wave
// format has: a "fmt " chunk of a WAV file may be no longer than that.
bool ReadPcmFormat(const WAVEFORMATEX *format, SampleStore &store)
{
    // The fields are copied byte by byte from their fixed offsets (tag 0, channels 2, rate 4,
    // block align 12), so nothing past byte 14 is read and the pointer need not be aligned.
    WORD tag, channels, block_align;
    DWORD rate;
    const auto *bytes = reinterpret_cast<const uint8_t *>(format);
    std::memcpy(&tag, bytes + 0, 2);
    std::memcpy(&channels, bytes + 2, 2);
    std::memcpy(&rate, bytes + 4, 4);
    std::memcpy(&block_align, bytes + 12, 2);
    if (tag != WAVE_FORMAT_PCM || (channels != 1 && channels != 2))
        return false;
    if (rate < DSBFREQUENCY_MIN || rate > DSBFREQUENCY_MAX)
        return false;
    // The sample width comes from the block alignment, not from the format's bits field: stereo
    // with block_align 4 gives 4 * 8 / 2 = 16, while block_align 3 with two channels gives 12 and
    // also fails the remainder test.
    const int bits = block_align * 8 / channels;
    if (block_align % channels != 0 || (bits != 8 && bits != 16))
        return false;
    store.channels = channels;
    store.frequency = rate;
    store.block_align = block_align;
    if (channels == 1)
        store.format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    else
        store.format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return true;
}

class DirectSound final : public IDirectSound {
public:
    explicit DirectSound(std::shared_ptr<SoundDevice> device) : device_(std::move(device)) {}

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER *buffer, LPUNKNOWN outer) override
    {
        // Every failure after this check leaves *buffer null, because it is cleared first.
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!description || outer)
            return DSERR_INVALIDPARAM;
        if (description->dwSize != kDescriptionSize32 && description->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        // level_ stays 0 until SetCooperativeLevel succeeds, so no buffer can be made before that
        // call.
        if (!level_)
            return DSERR_PRIOLEVELNEEDED;
        const DWORD flags = description->dwFlags;
        if (flags & DSBCAPS_PRIMARYBUFFER) {
            // The primary buffer carries no samples: a size or a format is refused, and it is
            // built without a store or a source.
            if (description->dwBufferBytes != 0 || description->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            *buffer = new SoundBuffer(device_, flags);
            return DS_OK;
        }
        if (!description->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        auto store = std::make_shared<SampleStore>();
        store->device = device_;
        if (!ReadPcmFormat(description->lpwfxFormat, *store))
            return DSERR_BADFORMAT;
        // A 3D sound has one position, so it must be mono; pan and 3D
        // exclude each other.
        if ((flags & DSBCAPS_CTRL3D) && (store->channels != 1 || (flags & DSBCAPS_CTRLPAN)))
            return DSERR_INVALIDPARAM;
        try {
            // Any exception from taking or filling the memory, such as a failed allocation,
            // becomes DSERR_OUTOFMEMORY.
            SampleMemoryBin::Memory memory = device_->TakeSampleMemory(description->dwBufferBytes);
            store->bytes = std::move(memory.bytes);
            // An OpenAL buffer that came with the memory becomes the store's spare, which Upload
            // fills before it generates a new one.
            store->spare_al_buffer = memory.al_buffer;
            const bool eight_bit = store->format == AL_FORMAT_MONO8 || store->format == AL_FORMAT_STEREO8;
            // assign sets the size to exactly dwBufferBytes and fills it with silence: 0x80 is the
            // midpoint of unsigned 8-bit samples, and 0 is the midpoint of signed 16-bit ones.
            store->bytes.assign(description->dwBufferBytes, eight_bit ? 0x80 : 0x00);
        } catch (...) {
            return DSERR_OUTOFMEMORY;
        }
        auto *created = new SoundBuffer(device_, flags, store);
        // Without an OpenAL source the buffer cannot play, so it is released at once and *buffer
        // stays null.
        if (!created->HasSource()) {
            created->Release();
            return DSERR_ALLOCATED;
        }
        *buffer = created;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER *duplicate) override
    {
        if (!duplicate)
            return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        // Only buffers of this implementation can be duplicated; the copy shares the original's
        // sample store and gets a source of its own.
        auto *source = dynamic_cast<SoundBuffer *>(original);
        if (!source)
            return DSERR_INVALIDPARAM;
        if (source->IsPrimary())
            return DSERR_INVALIDCALL;
        SoundBuffer *copy = source->Duplicate();
        if (!copy->HasSource()) {
            copy->Release();
            return DSERR_ALLOCATED;
        }
        *duplicate = copy;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override
    {
        // Any level in the range is accepted; the value is kept only so CreateSoundBuffer can tell
        // that a level was set.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

private:
    // The destructor is private, so the object can only go away through Release.
    ~DirectSound() override = default;
    std::shared_ptr<SoundDevice> device_;
    DWORD level_ = 0;
};

} // namespace

} // namespace vx::dsound

HRESULT DirectSoundCreate(LPGUID device, LPDIRECTSOUND *direct_sound, LPUNKNOWN outer)
{
    if (!direct_sound)
        return DSERR_INVALIDPARAM;
    *direct_sound = nullptr;
    if (outer)
        return DSERR_INVALIDPARAM;
    if (device)
        return DSERR_NODRIVER; // only the default output exists
    std::shared_ptr<vx::dsound::SoundDevice> sound;
    {
        // The quieting object lives only for the open, so ALSA's handler and the environment are
        // back to normal before ReportNoOutput prints.
        vx::dsound::QuietOutputOpen quiet;
        sound = vx::dsound::SoundDevice::Open();
    }
    if (!sound) {
        vx::dsound::ReportNoOutput();
        return DSERR_NODRIVER;
    }
    *direct_sound = new vx::dsound::DirectSound(std::move(sound));
    return DS_OK;
}
