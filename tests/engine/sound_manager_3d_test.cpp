// The 3D sound manager: which sounds are worth playing from where the
// camera stands, the 3D buffer set-up, velocities handed over at the first
// update, and the listener the camera moves.
#include "engine/sound_manager_3d.h"

#include "sound_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sound_test;

namespace {

// Runs during static start-up, before any test; the last argument 0 keeps a driver setting that is
// already in the environment. The real-device test checks the result.
const bool null_output = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

class SoundManager3DTest : public FakeSoundTest {
protected:
    void SetUp() override
    {
        FakeSoundTest::SetUp();
        // Every test starts from the fixture's fakes with a pack that holds one mono sample and
        // one stereo sample.
        scratch.MakePack({{"fire_sound01.wav", MonoWave(200)},
                          {"stereo.wav", Riff(Chunk("fmt ", PcmFormat(2, 16, 22050)) + Chunk("data", Samples16(200)))}});
    }
    // A manager with one sample and its viewer at `eye` looking along `dir`.
    std::unique_ptr<SoundManager3D> Manager(const D3DVECTOR &eye, const D3DVECTOR &dir)
    {
        // The up vector is (0, 1, 0); the loaded sample is at index 0, which the tests use.
        auto m = std::make_unique<SoundManager3D>(eye, dir, D3DVECTOR(0, 1, 0));
        EXPECT_EQ(m->LoadSample("fire", "fire_sound01.wav"), 0);
        return m;
    }
};

struct Hearing {
    const char *what;
    D3DVECTOR dir;   // the camera's view direction (eye at the origin)
    D3DVECTOR where; // the sound
    bool plays;
};

// Makes failure output show the case's label rather than the raw bytes of the struct.
void PrintTo(const Hearing &h, std::ostream *os) { *os << h.what; }

// 5000 away from the origin, `degrees` off the z axis.
D3DVECTOR Off(double degrees)
{
    const double a = degrees * M_PI / 180.0;
    return D3DVECTOR((float)(5000 * std::sin(a)), 0, (float)(5000 * std::cos(a)));
}

class Audibility : public SoundManager3DTest, public ::testing::WithParamInterface<Hearing> {};

// PlayAt returns the new instance's index, or -1 when the sound is culled.
TEST_P(Audibility, DependsOnDistanceAndViewDirection)
{
    const Hearing &h = GetParam();
    auto m = Manager(D3DVECTOR(0, 0, 0), h.dir);
    const int32_t index = m->PlayAt(0, h.where.x, h.where.y, h.where.z, 0);
    EXPECT_EQ(index >= 0, h.plays) << h.what;
    EXPECT_EQ(m->GetInstanceCount(), h.plays ? 1 : 0) << h.what;
    EXPECT_EQ(ds->buffers.size(), h.plays ? 1u : 0u) << "a culled sound makes no buffer: " << h.what;
}

// The table marks the edges: within 3000 a sound plays from any direction; beyond that it plays
// only up to 60 degrees from the view, inclusive. A view of any length works, and a zero view
// keeps only the near sounds.
INSTANTIATE_TEST_SUITE_P(
    Sounds, Audibility,
    ::testing::Values(Hearing{"2999 behind", D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, -2999), true},
                      Hearing{"3000 behind", D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, -3000), true},
                      Hearing{"3001 behind", D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, -3001), false},
                      Hearing{"10000 ahead", D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 10000), true},
                      Hearing{"far to the side", D3DVECTOR(0, 0, 1), D3DVECTOR(8000, 0, 100), false},
                      // (1, 1, 0) and (0, 1, 1) are exactly 60 degrees apart.
                      Hearing{"exactly 60 degrees", D3DVECTOR(1, 1, 0), D3DVECTOR(0, 4000, 4000), true},
                      Hearing{"over 60 degrees", D3DVECTOR(1, 1, 0), D3DVECTOR(0, 4000, 4100), false},
                      Hearing{"59.99 degrees", D3DVECTOR(0, 0, 1), Off(59.99), true},
                      Hearing{"60.01 degrees", D3DVECTOR(0, 0, 1), Off(60.01), false},
                      Hearing{"at the camera", D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0), true},
                      Hearing{"unnormalised view", D3DVECTOR(0, 0, 50), D3DVECTOR(0, 0, 10000), true},
                      Hearing{"no view direction, far", D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 10000), false},
                      Hearing{"no view direction, near", D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 2000), true}),
    [](const ::testing::TestParamInfo<Hearing> &info) { return CaseName(info.param.what); });

TEST_F(SoundManager3DTest, TheViewerCanBeTheCamerasOwnFields)
{
    auto m = Manager(D3DVECTOR(0, 0, -4000), D3DVECTOR(0, 0, 1));
    // The listener's own fields until the match hands over its camera.
    EXPECT_GE(m->PlayAt(0, 0, 0, 0, 0), 0) << "4000 ahead of the listener";
    // (0, 0, -8000) is 4000 behind the listener and beyond the 3000 heard from behind.
    EXPECT_EQ(m->PlayAt(0, 0, 0, -8000, 0), -1);
    m->listener_front = D3DVECTOR(0, 0, -1);
    EXPECT_GE(m->PlayAt(0, 0, 0, -8000, 0), 0) << "the listener turned round";

    struct Camera {
        D3DVECTOR eye, view_dir;
    } camera{D3DVECTOR(0, 0, 20000), D3DVECTOR(1, 0, 0)};
    // The manager keeps the pointers and reads through them on each call, so the camera must
    // outlive their use.
    m->SetViewer(&camera.eye, &camera.view_dir);
    // The origin is 20000 away and at 90 degrees to a view along x.
    EXPECT_EQ(m->PlayAt(0, 0, 0, 0, 0), -1) << "20000 behind the camera's side";
    // (5000, 0, 20000) is 5000 straight ahead of the camera.
    EXPECT_GE(m->PlayAt(0, 5000, 0, 20000, 0), 0);
    camera.eye = D3DVECTOR(0, 0, 1000);
    EXPECT_GE(m->PlayAt(0, 0, 0, 0, 0), 0) << "read at every call";
    m->SetViewer(nullptr, nullptr);
    // The fields are used again, and listener_front still points along -z, so (0, 0, 8000) is
    // 12000 behind.
    EXPECT_EQ(m->PlayAt(0, 0, 0, 8000, 0), -1) << "back to the listener fields";
}

TEST_F(SoundManager3DTest, PlayAtSetsUpTheBufferInDeferredSteps)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    m->SetVolume(90);
    const int commits = listener->commits;
    ASSERT_EQ(m->PlayAt(0, 100, 20, 3000, 0), 0);
    ASSERT_EQ(ds->buffers.size(), 1u);
    FakeBuffer *b = ds->buffers[0];
    EXPECT_EQ(ds->descriptions[0].dwFlags, 0x40BAu);
    EXPECT_EQ(std::string(b->bytes.begin(), b->bytes.end()), Samples16(200));
    // The buffer is stopped and rewound before it plays.
    EXPECT_EQ(b->log, (std::vector<std::string>{"stop", "rewind"}));
    EXPECT_EQ(b->volume, -500);
    EXPECT_EQ(b->plays, std::vector<DWORD>{0});
    ASSERT_NE(b->b3d, nullptr);
    EXPECT_EQ(b->b3d->min_distance, 500.0f);
    EXPECT_EQ(b->b3d->max_distance, 5000.0f);
    EXPECT_EQ(b->b3d->positions, (std::vector<Vec>{{100, 20, 3000}}));
    // All three 3D settings are deferred; the single listener commit counted below applies them
    // together.
    EXPECT_EQ(b->b3d->applies, (std::vector<DWORD>(3, DS3D_DEFERRED)));
    EXPECT_TRUE(b->b3d->velocities.empty());
    EXPECT_EQ(listener->commits, commits + 1);

    const SoundInstance *s = m->GetInstance(0);
    EXPECT_EQ(s->buffer_3d, static_cast<IDirectSound3DBuffer *>(b->b3d));
    EXPECT_TRUE(s->position == D3DVECTOR(100, 20, 3000));
    // previous_position stays at the origin until the first Update.
    EXPECT_TRUE(s->previous_position == D3DVECTOR(0, 0, 0));

    // A nonzero last argument plays the buffer looping.
    EXPECT_EQ(m->PlayAt(0, 0, 0, 0, 1), 1);
    EXPECT_EQ(ds->buffers[1]->plays, std::vector<DWORD>{DSBPLAY_LOOPING});
    EXPECT_EQ(m->PlayAtByName("fire", 0, 0, 0, 0), 2);
    EXPECT_EQ(m->PlayAtByName("nothing", 0, 0, 0, 0), -1);
    // An index with no loaded sample gives -1.
    EXPECT_EQ(m->PlayAt(7, 0, 0, 0, 0), -1);

    // Released with the instance: both the buffer and its 3D interface.
    FakeBuffer3D *b3d = b->b3d;
    m->Stop(0);
    // Each object is back to one reference, so stopping released both the buffer and its 3D
    // interface.
    EXPECT_EQ(b->Refs(), 1u);
    EXPECT_EQ(b3d->Refs(), 1u);
}

TEST_F(SoundManager3DTest, FailuresPlayNothingAndLeaveNothing)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ds->fail_create = true;
    EXPECT_EQ(m->PlayAt(0, 0, 0, 100, 0), -1);
    ds->fail_create = false;

    struct No3D : FakeDirectSound {
        HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER *out, LPUNKNOWN outer) override
        {
            HRESULT hr = FakeDirectSound::CreateSoundBuffer(d, out, outer);
            // The buffer is created, but asking it for the 3D interface fails.
            buffers.back()->refuse_3d = true;
            return hr;
        }
    };
    auto *no3d = new No3D;
    direct_sound = no3d;
    EXPECT_EQ(m->PlayAt(0, 0, 0, 100, 0), -1);
    // No buffer is still held after the failure, and no instance is left.
    EXPECT_EQ(no3d->Held(), 0);
    direct_sound = ds;
    no3d->Release();
    EXPECT_EQ(m->GetInstanceCount(), 0);

    m->Disable();
    EXPECT_EQ(m->PlayAt(0, 0, 0, 100, 0), -1);
}

TEST_F(SoundManager3DTest, TheFirstUpdateHandsThePositionOverAsVelocity)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_EQ(m->PlayAt(0, 100, 0, 0, 0), 0);
    FakeBuffer3D *b3d = ds->buffers[0]->b3d;
    ASSERT_NE(b3d, nullptr);
    ds->buffers[0]->playing = true;
    m->Update();
    // The first update sends position minus previous_position as the velocity: (100, 0, 0) - (0,
    // 0, 0), deferred like the position.
    EXPECT_EQ(b3d->velocities, (std::vector<Vec>{{100, 0, 0}}));
    EXPECT_EQ(b3d->positions.back(), (Vec{100, 0, 0}));
    EXPECT_EQ(b3d->applies.back(), DS3D_DEFERRED);
    EXPECT_TRUE(m->GetInstance(0)->previous_position == D3DVECTOR(100, 0, 0));
    const size_t calls = b3d->applies.size();
    m->Update();
    m->Update();
    // After the first update the two positions match, and later updates make no further 3D calls.
    EXPECT_EQ(b3d->applies.size(), calls) << "later updates leave it alone";

    // A sound started at the origin has nothing to hand over.
    ASSERT_EQ(m->PlayAt(0, 0, 0, 0, 0), 1);
    FakeBuffer3D *still = ds->buffers[1]->b3d;
    m->Update();
    EXPECT_TRUE(still->velocities.empty());
}

TEST_F(SoundManager3DTest, UpdateLeavesPlainSoundsAlone)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_EQ(m->Play(0, 1), 0);
    // Setting a position on a plain instance gives Update nothing to act on, since there is no 3D
    // buffer.
    m->GetInstance(0)->position = D3DVECTOR(5, 5, 5); // no 3D buffer behind it
    m->Update();
    EXPECT_EQ(m->GetInstanceCount(), 1);
    EXPECT_EQ(ds->buffers[0]->b3d, nullptr);
}

TEST_F(SoundManager3DTest, TheListenerFollowsTheCameraWithItsChangeAsVelocity)
{
    auto m = Manager(D3DVECTOR(0, 0, -4000), D3DVECTOR(0, 0, 1));
    // Each update commits the listener, even when nothing moved.
    m->Update();
    EXPECT_EQ(listener->positions, (std::vector<Vec>{{0, 0, -4000}}));
    EXPECT_EQ(listener->velocities, (std::vector<Vec>{{0, 0, 0}}));
    EXPECT_EQ(listener->front, (Vec{0, 0, 1}));
    EXPECT_EQ(listener->top, (Vec{0, 1, 0}));
    EXPECT_EQ(listener->commits, 1) << "committed even when nothing moved";
    for (DWORD apply : listener->applies)
        EXPECT_EQ(apply, DS3D_DEFERRED);

    // What the chase camera writes every frame.
    m->listener_pos = D3DVECTOR(10, 0, -4000);
    m->listener_front = D3DVECTOR(1, 0, 0);
    m->listener_top = D3DVECTOR(0, 0, 1);
    m->Update();
    EXPECT_EQ(listener->positions.back(), (Vec{10, 0, -4000}));
    // The velocity is the change since the last update: (10, 0, -4000) - (0, 0, -4000).
    EXPECT_EQ(listener->velocities.back(), (Vec{10, 0, 0}));
    EXPECT_EQ(listener->front, (Vec{1, 0, 0}));
    EXPECT_EQ(listener->top, (Vec{0, 0, 1}));
    m->Update();
    // With no move since the last update, the velocity drops back to zero.
    EXPECT_EQ(listener->velocities.back(), (Vec{0, 0, 0}));
    EXPECT_EQ(listener->commits, 3);
}

TEST_F(SoundManager3DTest, FactorsGoToTheListener)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // The constructor sets doppler 100 and rolloff 0.1 only when a DirectSound object already
    // exists.
    EXPECT_EQ(listener->doppler, 100.0f) << "the constructor's factor when DirectSound exists";
    EXPECT_FLOAT_EQ(listener->rolloff, 0.1f);
    m->SetListenerFactors(5.0f);
    EXPECT_EQ(listener->doppler, 5.0f);
}

TEST_F(SoundManager3DTest, TheGlobalManagerWaitsAtTheStartPosition)
{
    EXPECT_TRUE(sound_manager.listener_pos == D3DVECTOR(0, 0, -4000));
    EXPECT_TRUE(sound_manager.listener_prev_pos == D3DVECTOR(0, 0, -4000));
    EXPECT_TRUE(sound_manager.listener_front == D3DVECTOR(0, 0, 1));
    EXPECT_TRUE(sound_manager.listener_top == D3DVECTOR(0, 1, 0));
    EXPECT_EQ(sound_manager.GetVolume(), 100);
    EXPECT_EQ(sound_manager.IsDisabled(), 0);
    // The global manager was constructed with no DirectSound, so the listener still has its own
    // default.
    EXPECT_EQ(listener->doppler, 1.0f) << "constructed before DirectSound existed";
    // Through the base class, as the frame calls it.
    SoundManager &base = sound_manager;
    // Update is reached through the base class, as the frame calls it, and still moves the
    // listener.
    base.Update();
    EXPECT_EQ(listener->positions, (std::vector<Vec>{{0, 0, -4000}}));
    EXPECT_EQ(listener->velocities, (std::vector<Vec>{{0, 0, 0}}));
}

TEST_F(SoundManager3DTest, InertWithoutDirectSound)
{
    auto m = Manager(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // With both globals null, every call does nothing and returns -1; the globals are restored at
    // the end because the fixture shares them.
    direct_sound = nullptr;
    sound_listener = nullptr;
    EXPECT_EQ(m->PlayAt(0, 0, 0, 100, 0), -1);
    EXPECT_EQ(m->PlayAtByName("fire", 0, 0, 100, 0), -1);
    m->Update();
    m->SetListenerFactors(5.0f);
    SoundManager3D fresh(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0));
    EXPECT_EQ(fresh.PlayAt(0, 0, 0, 0, 0), -1);
    fresh.Update();
    EXPECT_TRUE(ds->buffers.empty());
    EXPECT_TRUE(listener->positions.empty());
    EXPECT_EQ(listener->commits, 0);
    direct_sound = ds;
    sound_listener = listener;
}

// Over OpenAL's null output.
TEST(RealSoundManager3D, PositionsReachTheBufferAndStereoIsRefused)
{
    ASSERT_TRUE(null_output);
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    // InitSound with a null window opens the real device over the null driver.
    ASSERT_EQ(InitSound(nullptr), 0);
    scratch.MakePack({{"mono.wav", MonoWave(22050)},
                      {"stereo.wav", Riff(Chunk("fmt ", PcmFormat(2, 16, 22050)) + Chunk("data", Samples16(400)))}});
    {
        // The manager is scoped so that it is destroyed before ReleaseSound closes the device.
        SoundManager3D m(D3DVECTOR(0, 0, -4000), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0));
        m.SetListenerFactors(5.0f);
        float factor = 0;
        sound_listener->GetDopplerFactor(&factor);
        EXPECT_EQ(factor, 5.0f);
        ASSERT_EQ(m.LoadSample("mono", "mono.wav"), 0);
        ASSERT_EQ(m.LoadSample("stereo", "stereo.wav"), 1);
        ASSERT_EQ(m.PlayAt(0, 100, 0, 0, 0), 0);
        // The stereo sample loads, but a 3D sound refuses it.
        EXPECT_EQ(m.PlayAt(1, 100, 0, 0, 0), -1) << "a 3D sound must be mono";
        IDirectSound3DBuffer *b3d = m.GetInstance(0)->buffer_3d;
        ASSERT_NE(b3d, nullptr);
        D3DVECTOR p(0, 0, 0);
        float min_distance = 0, max_distance = 0;
        b3d->GetPosition(&p);
        b3d->GetMinDistance(&min_distance);
        b3d->GetMaxDistance(&max_distance);
        EXPECT_TRUE(p == D3DVECTOR(100, 0, 0));
        EXPECT_EQ(min_distance, 500.0f);
        EXPECT_EQ(max_distance, 5000.0f);
        m.Update();
        // Update on the real device keeps the instance.
        EXPECT_EQ(m.GetInstanceCount(), 1);
        m.ReleaseAll();
    }
    ReleaseSound();
}

} // namespace
