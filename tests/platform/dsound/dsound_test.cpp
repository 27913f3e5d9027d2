// DirectSound over OpenAL's null output: the calls, their checks and the
// buffer state they keep.
#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "sound_samples.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace sound_test;

namespace {

// OpenAL's null output, unless the environment chose one. OpenAL reads
// the variable at its first use, after this.
const bool null_output = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// SetUp opens the default device and sets DSSCL_NORMAL, without which buffers are refused (see
// DirectSoundLevel). TearDown releases the device only if SetUp got as far as creating it.
class DirectSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(null_output);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_NE(ds, nullptr);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override
    {
        if (ds)
            ds->Release();
    }

    // Creates a mono 16-bit buffer at two bytes per sample, so 500 samples give 1000 bytes, and
    // fills it. If creation fails it records the failure and returns null, which callers check.
    IDirectSoundBuffer *MakeBuffer(DWORD flags, const std::vector<int16_t> &samples, int rate = 22050)
    {
        WAVEFORMATEX f = PcmFormat(1, 16, rate);
        DSBUFFERDESC d = Description(flags, (DWORD)(samples.size() * 2), &f);
        IDirectSoundBuffer *b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (b) {
            EXPECT_TRUE(Fill(b, samples.data(), (DWORD)(samples.size() * 2)));
        }
        return b;
    }

    // The primary buffer with 3D control and its listener, as the game
    // makes them.
    void MakeListener(IDirectSoundBuffer **primary, IDirectSound3DListener **listener)
    {
        // A primary buffer takes no size and no format; the descriptions test shows that either
        // one is refused.
        DSBUFFERDESC d = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
        ASSERT_EQ(ds->CreateSoundBuffer(&d, primary, nullptr), DS_OK);
        ASSERT_EQ((*primary)->QueryInterface(IID_IDirectSound3DListener, (void **)listener), DS_OK);
        ASSERT_NE(*listener, nullptr);
    }

    IDirectSound *ds = nullptr;
};

// Playback advances in real time even on the null output, so tests wait with this to let sounds
// run or end.
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST_F(DirectSoundTest, StartsAsTheGameDoes)
{
    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeListener(&primary, &listener));
    // The game asks for a Doppler factor of 100 first: refused, nothing changes.
    EXPECT_EQ(listener->SetDopplerFactor(100.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    float factor = 0;
    listener->GetDopplerFactor(&factor);
    EXPECT_EQ(factor, 1.0f);
    // 5 lies inside the accepted range of 0 to 10.
    EXPECT_EQ(listener->SetDopplerFactor(5.0f, DS3D_IMMEDIATE), DS_OK);
    listener->GetDopplerFactor(&factor);
    EXPECT_EQ(factor, 5.0f);
    EXPECT_EQ(listener->SetRolloffFactor(0.1f, DS3D_IMMEDIATE), DS_OK);
    listener->Release();
    primary->Release();
}

// Each sound object counts its references, AddRef and Release giving the
// count they leave; asked for an interface it does not have, it says so
// and hands back no pointer, whatever the caller's variable held.
TEST_F(DirectSoundTest, ReferencesAreCountedAndAnInterfaceAnObjectLacksIsRefused)
{
    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeListener(&primary, &listener));
    // Right after creation each object holds one reference, so AddRef reports 2 and Release brings
    // the count back to 1.
    IUnknown *const objects[] = {ds, listener};
    for (IUnknown *o : objects) {
        EXPECT_EQ(o->AddRef(), 2u);
        EXPECT_EQ(o->Release(), 1u);
        // got starts non-null, pointing at the object itself, so the check proves that the refusal
        // writes nullptr.
        void *got = o;
        EXPECT_EQ(o->QueryInterface(IID_IDirectSound3DBuffer, &got), E_NOINTERFACE);
        EXPECT_EQ(got, nullptr);
    }
    listener->Release();
    primary->Release();
}

TEST_F(DirectSoundTest, ListenerRefusesValuesOutsideTheRanges)
{
    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeListener(&primary, &listener));

    // The accepted ranges are 0 to 10 for rolloff and Doppler, and above zero for distance; 10.5,
    // -0.1, 10.01 and 0 all fall outside them.
    EXPECT_EQ(listener->SetRolloffFactor(10.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetRolloffFactor(-0.1f, DS3D_DEFERRED), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetDopplerFactor(10.01f, DS3D_DEFERRED), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetDistanceFactor(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetRolloffFactor(1.0f, 7), DSERR_INVALIDPARAM); // neither immediate nor deferred
    // Refused deferred values are never stored, so the commit finds nothing to apply and all three
    // factors stay at their default of 1.
    EXPECT_EQ(listener->CommitDeferredSettings(), DS_OK);
    float rolloff = 0, doppler = 0, distance = 0;
    listener->GetRolloffFactor(&rolloff);
    listener->GetDopplerFactor(&doppler);
    listener->GetDistanceFactor(&distance);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(doppler, 1.0f);
    EXPECT_EQ(distance, 1.0f);

    // The ends of the ranges are accepted; deferred values wait for commit.
    EXPECT_EQ(listener->SetRolloffFactor(10.0f, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(listener->SetDopplerFactor(0.0f, DS3D_DEFERRED), DS_OK);
    // The deferred 10 is not visible yet, so rolloff still reads 1 until the commit below.
    listener->GetRolloffFactor(&rolloff);
    EXPECT_EQ(rolloff, 1.0f);
    listener->CommitDeferredSettings();
    listener->GetRolloffFactor(&rolloff);
    listener->GetDopplerFactor(&doppler);
    EXPECT_EQ(rolloff, 10.0f);
    EXPECT_EQ(doppler, 0.0f);
    listener->Release();
    primary->Release();
}

TEST_F(DirectSoundTest, BufferDescriptionsAreChecked)
{
    WAVEFORMATEX mono = PcmFormat(1, 16, 22050);
    WAVEFORMATEX stereo = PcmFormat(2, 16, 22050);
    WAVEFORMATEX mono8 = PcmFormat(1, 8, 11025);
    WAVEFORMATEX stereo8 = PcmFormat(2, 8, 44100);
    WAVEFORMATEX bits24 = PcmFormat(1, 24, 22050);
    WAVEFORMATEX not_pcm = mono;
    not_pcm.wFormatTag = 3;
    // Each case creates one buffer. A 3D buffer must be mono and cannot also ask for pan, and a
    // missing format is a bad parameter. A 24-bit or non-PCM format is a bad format instead.
    struct Case {
        const char *what;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX *format;
        HRESULT expected;
    } cases[] = {
        {"plain mono 16", kPlainFlags, 4410, &mono, DS_OK},
        {"plain stereo 16", kPlainFlags, 4410, &stereo, DS_OK},
        {"plain mono 8", kPlainFlags, 1000, &mono8, DS_OK},
        {"plain stereo 8", kPlainFlags, 1000, &stereo8, DS_OK},
        {"3D mono", k3DFlags, 4410, &mono, DS_OK},
        {"3D stereo is refused", k3DFlags, 4410, &stereo, DSERR_INVALIDPARAM},
        {"3D stereo 8 is refused", k3DFlags, 1000, &stereo8, DSERR_INVALIDPARAM},
        {"3D with pan", k3DFlags | DSBCAPS_CTRLPAN, 4410, &mono, DSERR_INVALIDPARAM},
        {"no format", kPlainFlags, 4410, nullptr, DSERR_INVALIDPARAM},
        {"too small", kPlainFlags, 2, &mono, DSERR_INVALIDPARAM},
        {"24 bits", kPlainFlags, 4410, &bits24, DSERR_BADFORMAT},
        {"not PCM", kPlainFlags, 4410, &not_pcm, DSERR_BADFORMAT},
        {"primary with a size", DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 4410, nullptr, DSERR_INVALIDPARAM},
        {"primary with a format", DSBCAPS_PRIMARYBUFFER, 0, &mono, DSERR_INVALIDPARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DSBUFFERDESC d = Description(c.flags, c.bytes, c.format);
        // b starts as a non-null dummy, so a failing call is seen to reset it to nullptr.
        IDirectSoundBuffer *b = reinterpret_cast<IDirectSoundBuffer *>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.expected);
        if (c.expected == DS_OK) {
            ASSERT_NE(b, nullptr);
            b->Release();
        } else {
            EXPECT_EQ(b, nullptr);
        }
    }
    DSBUFFERDESC bad_size = Description(kPlainFlags, 4410, &mono);
    // A dwSize that does not match the structure's size is refused like any other bad parameter.
    bad_size.dwSize = 12;
    IDirectSoundBuffer *b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&bad_size, &b, nullptr), DSERR_INVALIDPARAM);
}

// Without SetCooperativeLevel no buffer is made, and the out pointer is set to nullptr.
TEST(DirectSoundLevel, BuffersNeedACooperativeLevel)
{
    IDirectSound *ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    WAVEFORMATEX f = PcmFormat(1, 16, 22050);
    DSBUFFERDESC d = Description(kPlainFlags, 4410, &f);
    IDirectSoundBuffer *b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(b, nullptr);
    ds->Release();
}

TEST_F(DirectSoundTest, AFourteenByteFormatIsEnough)
{
    // A WAV "fmt " chunk may end after the block alignment; nothing past
    // it is read, so a guard page there must not be touched.
    WAVEFORMATEX full = PcmFormat(1, 16, 22050);
    std::vector<uint8_t> bytes(14);
    // The 14 bytes hold wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec and nBlockAlign.
    // wBitsPerSample and cbSize lie past the vector's end, yet the buffer is still made and
    // reports 22050 Hz.
    std::memcpy(bytes.data(), &full, 14);
    DSBUFFERDESC d = Description(k3DFlags, 4410, reinterpret_cast<WAVEFORMATEX *>(bytes.data()));
    IDirectSoundBuffer *b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    DWORD frequency = 0;
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);
    b->Release();
}

TEST_F(DirectSoundTest, LockGivesTwoRegionsWhenItWraps)
{
    // 500 zero samples make a 1000-byte buffer.
    IDirectSoundBuffer *b = MakeBuffer(kPlainFlags, std::vector<int16_t>(500, 0));
    ASSERT_NE(b, nullptr);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking 400 bytes from offset 800 runs past the end at 1000. The first region holds bytes
    // 800 to 999, and the second holds the 200 bytes from offset 0. p2 is the buffer start, 800
    // bytes before p1.
    ASSERT_EQ(b->Lock(800, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 200u);
    EXPECT_EQ(static_cast<uint8_t *>(p1) - static_cast<uint8_t *>(p2), 800);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

    // DSBLOCK_ENTIREBUFFER ignores the offset and size and returns the whole 1000 bytes as one
    // region.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 1000u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    // A region that is not the buffer's own is refused.
    uint8_t elsewhere[16];
    EXPECT_EQ(b->Unlock(elsewhere, 16, nullptr, 0), DSERR_INVALIDPARAM);
    // Unlock checks the pointer and length against the buffer, and 1001 bytes is one more than it
    // holds.
    EXPECT_EQ(b->Unlock(p1, 1001, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);

    // A size over 1000, or an offset of 1000 (one past the last byte), is refused rather than
    // wrapped.
    EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(1000, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(DirectSoundTest, VolumePanAndFrequencyAreChecked)
{
    IDirectSoundBuffer *b = MakeBuffer(kPlainFlags, std::vector<int16_t>(2205, 0));
    ASSERT_NE(b, nullptr);
    // volume starts at 1, so reading 0 shows that GetVolume wrote the default, full volume.
    LONG volume = 1;
    EXPECT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(b->SetVolume(-600), DS_OK);
    b->GetVolume(&volume);
    EXPECT_EQ(volume, -600);
    // Volume runs from -10000 to 0 in hundredths of a decibel, so 1 and -10001 fall outside.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10000), DS_OK);
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL); // 0xAA has no pan control
    EXPECT_EQ(b->SetFrequency(44100), DS_OK);
    DWORD frequency = 0;
    b->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 44100u);
    // DSBFREQUENCY_ORIGINAL returns to the 22050 Hz of the buffer's format; 99 Hz is below the
    // accepted range.
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    b->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    b->Release();

    // A buffer with only DSBCAPS_CTRLPAN has pan control but no volume or frequency control, so
    // those setters report DSERR_CONTROLUNAVAIL.
    IDirectSoundBuffer *panned = MakeBuffer(DSBCAPS_CTRLPAN, std::vector<int16_t>(2205, 0));
    ASSERT_NE(panned, nullptr);
    EXPECT_EQ(panned->SetPan(DSBPAN_RIGHT), DS_OK);
    // DSBPAN_RIGHT is the top of the pan range, so one more is refused.
    EXPECT_EQ(panned->SetPan(DSBPAN_RIGHT + 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(panned->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(panned->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
    panned->Release();
}

TEST_F(DirectSoundTest, StatusFollowsPlayAndTheEndOfTheSound)
{
    // A 0.15 s tone at 22050 Hz has ended well within the 400 ms waited below.
    IDirectSoundBuffer *b = MakeBuffer(kPlainFlags, Tone(22050, 0.15, 1000));
    ASSERT_NE(b, nullptr);
    // status starts at 99, so reading 0 proves that GetStatus wrote it.
    DWORD status = 99;
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    SleepMs(400);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u) << "a one-shot sound stops at its end";
    DWORD play = 1, write = 1;
    b->GetCurrentPosition(&play, &write);
    // After a one-shot sound ends, its play position reads 0 again.
    EXPECT_EQ(play, 0u);

    // Played again with DSBPLAY_LOOPING, the same 0.15 s sound is still playing after 400 ms, and
    // Stop clears both status bits.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    SleepMs(400);
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) << "a looping sound plays on";
    EXPECT_EQ(b->Stop(), DS_OK);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->Release();
}

// The listener moves away at 1000 units a second and the sound moves across at 2000, with the
// Doppler factor at 5. Whatever shift that gives, the 0.1 s sound must have stopped after 600 ms.
TEST_F(DirectSoundTest, FastMovementDoesNotStallASound)
{
    // The game hands per-frame moves over as velocities, with a Doppler
    // factor of 5: far beyond the speed of sound in units per second.
    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeListener(&primary, &listener));
    listener->SetDopplerFactor(5.0f, DS3D_IMMEDIATE);
    listener->SetVelocity(1000.0f, 0, 0, DS3D_IMMEDIATE); // away from the sound
    IDirectSoundBuffer *b = MakeBuffer(k3DFlags, Tone(22050, 0.1, 1000));
    ASSERT_NE(b, nullptr);
    IDirectSound3DBuffer *b3d = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3d), DS_OK);
    b3d->SetPosition(-100, 0, 0, DS3D_IMMEDIATE);
    b3d->SetVelocity(0, 0, 2000.0f, DS3D_IMMEDIATE);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    SleepMs(600);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u) << "a 0.1 s sound has ended after 0.6 s";
    b3d->Release();
    b->Release();
    listener->Release();
    primary->Release();
}

TEST_F(DirectSoundTest, StopKeepsThePositionAndPlayResumesThere)
{
    // A 2 s tone at 22050 Hz of 2-byte samples is 88200 bytes, long enough to be still playing
    // when stopped after 300 ms.
    IDirectSoundBuffer *b = MakeBuffer(kPlainFlags, Tone(22050, 2.0, 1000));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    SleepMs(300);
    ASSERT_EQ(b->Stop(), DS_OK);
    DWORD stopped_at = 0;
    b->GetCurrentPosition(&stopped_at, nullptr);
    EXPECT_GT(stopped_at, 4000u); // some 0.2 s of 2-byte samples at least
    SleepMs(200);
    DWORD still = 0;
    b->GetCurrentPosition(&still, nullptr);
    // A stopped buffer's position does not move during the 200 ms wait.
    EXPECT_EQ(still, stopped_at);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD resumed = 0;
    b->GetCurrentPosition(&resumed, nullptr);
    EXPECT_GE(resumed, stopped_at);
    // 4410 bytes is 0.1 s, the margin allowed for playback to advance between Play and the read.
    EXPECT_LT(resumed, stopped_at + 4410u) << "resumed, not restarted or skipped ahead";

    // The game's restart: Stop, then SetCurrentPosition(0).
    b->Stop();
    EXPECT_EQ(b->SetCurrentPosition(0), DS_OK);
    b->GetCurrentPosition(&still, nullptr);
    EXPECT_EQ(still, 0u);
    // 1001 falls inside a 2-byte sample and is rounded down to 1000.
    EXPECT_EQ(b->SetCurrentPosition(1001), DS_OK);
    b->GetCurrentPosition(&still, nullptr);
    EXPECT_EQ(still, 1000u) << "positions fall on whole samples";
    // 88200 is the buffer's length, one past its last byte, so it is refused.
    EXPECT_EQ(b->SetCurrentPosition(88200), DSERR_INVALIDPARAM);
    b->Release();
}

// A duplicate has its own play state over the same data. Playing the copy leaves the original
// stopped, and the copy keeps playing after the original is released. It still offers the 3D
// interface of its k3DFlags source.
TEST_F(DirectSoundTest, DuplicatesShareTheDataButPlayApart)
{
    IDirectSoundBuffer *b = MakeBuffer(k3DFlags, Tone(22050, 1.0, 1000));
    ASSERT_NE(b, nullptr);
    IDirectSoundBuffer *copy = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(b, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    copy->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // The duplicate outlives the original's release.
    b->Release();
    copy->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    IDirectSound3DBuffer *b3d = nullptr;
    EXPECT_EQ(copy->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3d), DS_OK);
    ASSERT_NE(b3d, nullptr);
    b3d->Release();
    copy->Release();

    DSBUFFERDESC d = Description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    IDirectSoundBuffer *primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    // A primary buffer cannot be duplicated; the call reports DSERR_INVALIDCALL.
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &copy), DSERR_INVALIDCALL);
    primary->Release();
}

TEST_F(DirectSoundTest, InterfacesAreOfferedWhereTheyBelong)
{
    IDirectSoundBuffer *plain = MakeBuffer(kPlainFlags, std::vector<int16_t>(100, 0));
    IDirectSoundBuffer *spatial = MakeBuffer(k3DFlags, std::vector<int16_t>(100, 0));
    ASSERT_TRUE(plain && spatial);
    // out starts non-null, so the refusal is seen to clear it.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The listener interface comes from the primary buffer, so a secondary 3D buffer refuses it.
    EXPECT_EQ(spatial->QueryInterface(IID_IDirectSound3DListener, &out), E_NOINTERFACE);

    IDirectSound3DBuffer *b3d = nullptr;
    ASSERT_EQ(spatial->QueryInterface(IID_IDirectSound3DBuffer, (void **)&b3d), DS_OK);
    // The 3D interface keeps the buffer alive after the buffer's release.
    spatial->Release();
    // These deferred settings do not show until a commit, while the mode below is set immediately.
    EXPECT_EQ(b3d->SetMinDistance(500.0f, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(b3d->SetMaxDistance(5000.0f, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(b3d->SetPosition(1, 2, 3, DS3D_DEFERRED), DS_OK);
    EXPECT_EQ(b3d->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE), DS_OK);
    // 3 is not one of the accepted modes, and a minimum distance of 0 is refused.
    EXPECT_EQ(b3d->SetMode(3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetMinDistance(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    float min_distance = 0;
    b3d->GetMinDistance(&min_distance);
    EXPECT_EQ(min_distance, DS3D_DEFAULTMINDISTANCE) << "deferred until commit";
    D3DVECTOR position;
    b3d->GetPosition(&position);
    EXPECT_EQ(position.x, 0.0f);

    IDirectSoundBuffer *primary = nullptr;
    IDirectSound3DListener *listener = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeListener(&primary, &listener));
    // A listener made after the deferred calls still applies them on commit, so pending settings
    // do not depend on which listener object existed when they were made.
    listener->CommitDeferredSettings();
    b3d->GetMinDistance(&min_distance);
    b3d->GetPosition(&position);
    DWORD mode = 0;
    b3d->GetMode(&mode);
    EXPECT_EQ(min_distance, 500.0f);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(mode, DS3DMODE_HEADRELATIVE);
    listener->Release();
    primary->Release();
    b3d->Release();
    plain->Release();
}

// Each format opens and closes once, and a second close of the same handle reports
// MMSYSERR_INVALHANDLE.
TEST(WaveOut, OpensTheGamesFormatsAndKeepsTheProcessVolume)
{
    WAVEFORMATEX formats[] = {PcmFormat(1, 16, 22050), PcmFormat(1, 8, 22050)};
    for (WAVEFORMATEX &f : formats) {
        HWAVEOUT device = nullptr;
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
        // 0x8000FFFF sets the left channel, in the low word, to full and the right channel, in the
        // high word, to half.
        EXPECT_EQ(waveOutSetVolume(device, 0x8000FFFFu), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
    }
    HWAVEOUT device = nullptr;
    // The volume set through a handle that is now closed is read back on a new one, so it belongs
    // to the process, not to the handle.
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &formats[0], 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x8000FFFFu);
    EXPECT_EQ(HIWORD(volume), 0x8000) << "the high word is the right channel";
    // Restores full volume so that later users in the process start from it.
    waveOutSetVolume(device, 0xFFFFFFFFu);
    waveOutClose(device);

    WAVEFORMATEX bad = formats[0];
    // For mono 16-bit PCM nBlockAlign is 1 × 16 / 8 = 2; 4 disagrees, so the format is refused.
    bad.nBlockAlign = 4;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &bad, 0, 0, WAVE_ALLOWSYNC), WAVERR_BADFORMAT);
    // A null handle is refused even when only reading the volume.
    EXPECT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_INVALHANDLE);
}

} // namespace
