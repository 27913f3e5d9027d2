// Shared by the sound tests: WAV bytes built chunk by chunk, a scratch
// directory (working and temporary directory of the test), tiny packs, and
// a recording stand-in for DirectSound whose buffers the test can finish,
// lose or inspect at will.
#pragma once

#include "engine/app.h"
#include "engine/resource_pack.h"
#include "engine/wave_sound.h"
#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sound_test {

// A test name from a case's description.
inline std::string CaseName(const char *what)
{
    // Every byte that is not a letter or digit becomes '_', so "keep 1, ReloadAll" gives
    // "keep_1__ReloadAll"; the unsigned char cast keeps isalnum defined for bytes above 127.
    std::string name;
    for (const char *p = what; *p; ++p)
        name += std::isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

// WAV bytes ---------------------------------------------------------------------

inline std::string U16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Little-endian, as RIFF stores numbers: U32(600) gives the bytes 0x58, 0x02, 0, 0, since 600 = 2
// × 256 + 88.
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A chunk with its pad byte when the size is odd.
inline std::string Chunk(const std::string &id, const std::string &body)
{
    // The size field counts the body only, never the pad, so a 3-byte body gives 8 + 3 + 1 = 12
    // bytes.
    std::string c = id + U32((uint32_t)body.size()) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}

// The first `bytes` bytes of a PCM format (16 is the usual chunk, 14 the
// shortest the format can be).
inline std::string PcmFormat(int channels, int bits, int rate, size_t bytes = 16, int tag = 1)
{
    // Fields in WAVEFORMAT order: tag, channels, rate, bytes a second, block align, bits; mono
    // 16-bit at 22050 gives align 2 and 44100 bytes a second, and cutting to 14 bytes drops the
    // bits field.
    const int align = channels * bits / 8;
    std::string f = U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
    return f.substr(0, bytes);
}

// The RIFF size covers "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size itself.
inline std::string Riff(const std::string &chunks) { return "RIFF" + U32((uint32_t)(4 + chunks.size())) + "WAVE" + chunks; }

// Mono 16-bit samples of a quiet square wave, `count` of them.
inline std::string Samples16(size_t count)
{
    // The value flips every 25 samples, 0xFC00 (-1024 as a signed sample) for samples 0 to 24 and
    // 0x0400 (1024) for 25 to 49, a period of 50 samples.
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += U16((i / 25) % 2 ? 0x0400 : 0xFC00);
    return s;
}

inline std::string MonoWave(size_t sample_count, int rate = 22050)
{
    // Two bytes a sample: MonoWave(200) carries 400 data bytes behind 44 bytes of headers.
    return Riff(Chunk("fmt ", PcmFormat(1, 16, rate)) + Chunk("data", Samples16(sample_count)));
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    // Truncates any existing file; a failed open or write is not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as the empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string &path)
{
    struct stat st;
    // Relative paths resolve against the working directory, which ScratchDir has made the scratch
    // directory.
    return stat(path.c_str(), &st) == 0;
}

// A fresh directory that is the working directory and the temporary
// directory while the test runs; a pack in it becomes `resource_pack`.
class ScratchDir {
public:
    // If mkdtemp fails, dir_ stays empty and ok() turns false; a failed chdir also clears dir_, so
    // fixtures that assert ok() stop there.
    ScratchDir()
    {
        char pattern[] = "/tmp/vx_sound_XXXXXX";
        if (mkdtemp(pattern))
            dir_ = pattern;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            old_cwd_ = cwd;
        const char *tmp = getenv("TMPDIR");
        had_tmpdir_ = tmp != nullptr;
        if (tmp)
            old_tmpdir_ = tmp;
        setenv("TMPDIR", dir_.c_str(), 1);
        if (chdir(dir_.c_str()) != 0)
            dir_.clear();
    }
    ~ScratchDir()
    {
        // The global is cleared only while it still points at this pack, and the pack is destroyed
        // before its directory is removed.
        if (resource_pack == pack_.get())
            resource_pack = nullptr;
        pack_.reset();
        // Working directory and TMPDIR go back to their old values; TMPDIR is unset if it had none
        // before.
        if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_cwd_;
        if (had_tmpdir_)
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // Removes the directory with everything the case wrote into it.
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    bool ok() const { return !dir_.empty(); }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    // Returns the full path written.
    std::string Write(const std::string &name, const std::string &bytes)
    {
        WriteFile(Path(name), bytes);
        return Path(name);
    }

    // A pack holding the files given, through the pack's own writer; it is
    // `resource_pack` until the directory goes.
    ResourcePack *MakePack(const std::vector<std::pair<std::string, std::string>> &files)
    {
        // Sources live under src/, apart from the pack file; mkdir failing because src already
        // exists does no harm on a second call.
        mkdir(Path("src").c_str(), 0755);
        // A second call destroys the earlier pack and replaces it; the global is pointed at the
        // new one once all files are added.
        pack_ = std::make_unique<ResourcePack>(Path("kelvara.pak").c_str(), 0);
        for (const auto &[name, bytes] : files) {
            const std::string source = Path("src/" + name);
            WriteFile(source, bytes);
            // AddFile must return 0 or more for each file.
            EXPECT_GE(pack_->AddFile(source.c_str()), 0) << name;
        }
        resource_pack = pack_.get();
        return pack_.get();
    }

private:
    std::string dir_, old_cwd_, old_tmpdir_;
    // Tells an unset TMPDIR apart from one set to the empty string, so the destructor brings back
    // the exact state.
    bool had_tmpdir_ = false;
    std::unique_ptr<ResourcePack> pack_;
};

// Recording DirectSound --------------------------------------------------------------

struct Vec {
    // Exact float comparison, fit for values stored and read back unchanged; operator<< lets gtest
    // print them on failure.
    float x, y, z;
    bool operator==(const Vec &o) const { return x == o.x && y == o.y && z == o.z; }
};
inline std::ostream &operator<<(std::ostream &os, const Vec &v) { return os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

// Each setter keeps its value and appends its apply flag to applies in call order, so a case can
// check both what was set and how it was applied.
class FakeBuffer3D : public IDirectSound3DBuffer {
public:
    HRESULT GetMinDistance(D3DVALUE *d) override { *d = min_distance; return DS_OK; }
    HRESULT GetMaxDistance(D3DVALUE *d) override { *d = max_distance; return DS_OK; }
    // Reports normal mode whatever SetMode was given.
    HRESULT GetMode(LPDWORD mode) override { *mode = DS3DMODE_NORMAL; return DS_OK; }
    HRESULT GetPosition(D3DVECTOR *p) override { *p = D3DVECTOR(position.x, position.y, position.z); return DS_OK; }
    HRESULT SetMinDistance(D3DVALUE d, DWORD apply) override { min_distance = d; applies.push_back(apply); return DS_OK; }
    HRESULT SetMaxDistance(D3DVALUE d, DWORD apply) override { max_distance = d; applies.push_back(apply); return DS_OK; }
    HRESULT SetMode(DWORD, DWORD) override { return DS_OK; }
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        position = {x, y, z};
        positions.push_back(position);
        applies.push_back(apply);
        return DS_OK;
    }
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        velocities.push_back({x, y, z});
        applies.push_back(apply);
        return DS_OK;
    }
    // The count kept by the interface base class, read to check releases.
    ULONG Refs() const { return ref_count_; }

    // Starting values until the code under test sets them.
    float min_distance = 1, max_distance = 1e9f;
    Vec position{0, 0, 0};
    std::vector<Vec> positions, velocities;
    std::vector<DWORD> applies;
};

class FakeBuffer : public IDirectSoundBuffer {
public:
    // The buffer starts zero-filled at the requested size and keeps the creation flags, which
    // QueryInterface checks.
    FakeBuffer(const DSBUFFERDESC &d) : flags(d.dwFlags), bytes(d.dwBufferBytes, 0) {}
    ~FakeBuffer() override
    {
        // b3d holds the fake's own reference, kept since QueryInterface first made it.
        if (b3d)
            b3d->Release();
    }

    HRESULT QueryInterface(REFIID riid, void **out) override
    {
        *out = nullptr;
        // The 3D interface is given only for IID_IDirectSound3DBuffer on a buffer made with
        // DSBCAPS_CTRL3D and only while refuse_3d is off; every query returns the same object.
        if (refuse_3d || riid != IID_IDirectSound3DBuffer || !(flags & DSBCAPS_CTRL3D))
            return E_NOINTERFACE;
        if (!b3d)
            b3d = new FakeBuffer3D;
        b3d->AddRef(); // one for the caller; we keep ours to inspect it
        *out = static_cast<IDirectSound3DBuffer *>(b3d);
        return DS_OK;
    }
    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override
    {
        // Both cursors are the one stored position, which only SetCurrentPosition changes.
        if (play)
            *play = position;
        if (write)
            *write = position;
        return DS_OK;
    }
    HRESULT GetVolume(LONG *v) override { *v = volume; return DS_OK; }
    HRESULT GetPan(LONG *p) override { *p = 0; return DS_OK; }
    HRESULT GetFrequency(LPDWORD f) override { *f = 22050; return DS_OK; }
    HRESULT GetStatus(LPDWORD s) override
    {
        *s = 0;
        // On failure the status reads 0 and the call returns DSERR_GENERIC; otherwise the status
        // is built from playing and lost, which cases set directly.
        if (fail_status)
            return DSERR_GENERIC;
        *s = (playing ? DSBSTATUS_PLAYING : 0) | (lost ? DSBSTATUS_BUFFERLOST : 0);
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD n, LPVOID *p1, LPDWORD n1, LPVOID *p2, LPDWORD n2, DWORD) override
    {
        // Only locks from offset 0 that fit in the buffer succeed.
        if (fail_lock || n > bytes.size() || offset != 0)
            return DSERR_INVALIDPARAM;
        // Optionally hand out the buffer in two regions.
        DWORD first = split ? std::min<DWORD>(split, n) : n;
        *p1 = bytes.data();
        *n1 = first;
        *p2 = first < n ? bytes.data() + first : nullptr;
        *n2 = n - first;
        // Counts successful locks; with split 100 and n 400 the regions were 100 bytes at the
        // start and 300 bytes after them.
        ++locks;
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD f) override
    {
        // Keeps the flags of every Play, so cases can tell looping from one-shot plays and count
        // resumes.
        plays.push_back(f);
        playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD p) override
    {
        position = p;
        // Logged as "rewind" whatever position is given.
        log.push_back("rewind");
        return DS_OK;
    }
    HRESULT SetVolume(LONG v) override
    {
        volume = v;
        volumes.push_back(v);
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DS_OK; }
    HRESULT SetFrequency(DWORD) override { return DS_OK; }
    HRESULT Stop() override
    {
        // Stop leaves the position alone, so a paused sound can resume where it stopped.
        playing = false;
        log.push_back("stop");
        return DS_OK;
    }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override
    {
        ++unlocks;
        return DS_OK;
    }
    HRESULT Restore() override
    {
        ++restores;
        // Lost is cleared even when fail_restore makes the call fail.
        lost = false;
        return fail_restore ? DSERR_BUFFERLOST : DS_OK;
    }
    ULONG Refs() const { return ref_count_; }

    DWORD flags;
    std::vector<uint8_t> bytes;
    // playing and lost are what GetStatus reports; the fail_ flags and refuse_3d switch failures
    // on for one buffer.
    bool playing = false, lost = false, fail_status = false, fail_lock = false, fail_restore = false,
         refuse_3d = false;
    DWORD split = 0, position = 0;
    LONG volume = 0;
    int locks = 0, unlocks = 0, restores = 0;
    std::vector<DWORD> plays;
    std::vector<LONG> volumes;
    std::vector<std::string> log;
    FakeBuffer3D *b3d = nullptr;
    // Set only on buffers made by DuplicateSoundBuffer.
    bool duplicate = false;
};

class FakeDirectSound : public IDirectSound {
public:
    ~FakeDirectSound() override
    {
        // Drops the fake's own reference to every buffer it made.
        for (FakeBuffer *b : buffers)
            b->Release();
    }
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER *out, LPUNKNOWN) override
    {
        *out = nullptr;
        // The description is kept before any failure, so refused creations can still be inspected.
        descriptions.push_back(*d);
        // With creates_left 2, two creations succeed and the third fails; -1 never runs out.
        if (fail_create || creates_left == 0)
            return DSERR_OUTOFMEMORY;
        if (creates_left > 0)
            --creates_left;
        auto *b = new FakeBuffer(*d);
        b->AddRef(); // ours, to look at it after the code released it
        buffers.push_back(b);
        *out = b;
        return DS_OK;
    }
    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER *out) override
    {
        *out = nullptr;
        // Counted even when the duplication then fails.
        ++duplications;
        if (fail_duplicate)
            return DSERR_ALLOCATED;
        // The cast holds only for buffers this fake made.
        auto *source = static_cast<FakeBuffer *>(original);
        DSBUFFERDESC d{};
        d.dwFlags = source->flags;
        d.dwBufferBytes = (DWORD)source->bytes.size();
        auto *b = new FakeBuffer(d);
        // The copy gets the source's bytes and flags but not its playing state, volume or records.
        b->bytes = source->bytes;
        b->duplicate = true;
        b->AddRef();
        buffers.push_back(b);
        *out = b;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }

    // Live buffers the code still holds (ours aside).
    int Held() const
    {
        // A buffer counts when its reference count is above 1, that is, when someone besides this
        // fake still holds it.
        int n = 0;
        for (FakeBuffer *b : buffers)
            n += b->Refs() > 1;
        return n;
    }

    bool fail_create = false, fail_duplicate = false;
    int creates_left = -1; // creations that succeed before they fail; -1 all
    int duplications = 0;
    std::vector<DSBUFFERDESC> descriptions;
    // Every buffer ever made, in creation order, released ones included.
    std::vector<FakeBuffer *> buffers;
};

class FakeListener : public IDirectSound3DListener {
public:
    // Always reports a distance factor of 1, whatever was set.
    HRESULT GetDistanceFactor(D3DVALUE *f) override { *f = 1; return DS_OK; }
    HRESULT GetDopplerFactor(D3DVALUE *f) override { *f = doppler; return DS_OK; }
    HRESULT GetRolloffFactor(D3DVALUE *f) override { *f = rolloff; return DS_OK; }
    HRESULT SetDistanceFactor(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT SetDopplerFactor(D3DVALUE f, DWORD) override { doppler = f; return DS_OK; }
    HRESULT SetRolloffFactor(D3DVALUE f, DWORD) override { rolloff = f; return DS_OK; }
    HRESULT SetOrientation(D3DVALUE fx, D3DVALUE fy, D3DVALUE fz, D3DVALUE tx, D3DVALUE ty, D3DVALUE tz,
                           DWORD) override
    {
        front = {fx, fy, fz};
        top = {tx, ty, tz};
        return DS_OK;
    }
    // Positions and velocities are appended with their apply flags in call order;
    // CommitDeferredSettings only counts calls.
    HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        positions.push_back({x, y, z});
        applies.push_back(apply);
        return DS_OK;
    }
    HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override
    {
        velocities.push_back({x, y, z});
        applies.push_back(apply);
        return DS_OK;
    }
    HRESULT CommitDeferredSettings() override
    {
        ++commits;
        return DS_OK;
    }

    float doppler = 1, rolloff = 1;
    Vec front{0, 0, 0}, top{0, 0, 0};
    std::vector<Vec> positions, velocities;
    std::vector<DWORD> applies;
    int commits = 0;
};

// Puts the recording DirectSound into the globals for the test's length.
class FakeSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch directory is already in place, since the member is built with the fixture.
        ASSERT_TRUE(scratch.ok());
        ds = new FakeDirectSound;
        listener = new FakeListener;
        // The code under test reaches DirectSound and the listener through these globals.
        direct_sound = ds;
        sound_listener = listener;
    }
    void TearDown() override
    {
        // The globals are cleared before the fakes are released, so nothing is left pointing at
        // them.
        direct_sound = nullptr;
        sound_listener = nullptr;
        ds->Release();
        listener->Release();
    }

    ScratchDir scratch;
    FakeDirectSound *ds = nullptr;
    FakeListener *listener = nullptr;
};

} // namespace sound_test
