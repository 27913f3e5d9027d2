// The sound manager: samples from the pack, instances, master volume,
// the per-frame clean-up, and the wave-out volume helpers. Most cases run
// on the recording DirectSound; the timing ones on OpenAL's null output.
#include "engine/sound_manager.h"

#include "sound_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "support/watchdog.h"

using namespace sound_test;

namespace {

// Runs during static initialisation, before any case opens an audio device; the last argument 0
// keeps a driver list the environment already sets, and the flag records only whether setenv
// succeeded, which the real-output and wave-out cases assert first.
const bool null_output = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Blocks on the wall clock; only the cases over the null output use it, since their buffers drain
// in real time.
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each case runs against the recording FakeDirectSound that FakeSoundTest installs, with a fresh
// scratch directory and a two-sample pack.
class SoundManagerTest : public FakeSoundTest {
protected:
    void SetUp() override
    {
        FakeSoundTest::SetUp();
        // fire_sound01.wav holds 200 mono 16-bit samples (400 data bytes) and hit_sound01.wav
        // holds 300 (600 bytes); the sizes checked below come from these counts.
        scratch.MakePack({{"fire_sound01.wav", MonoWave(200)},
                          {"hit_sound01.wav", MonoWave(300)}});
    }
    FakeBuffer *BufferOf(const SoundManager &m, int instance)
    {
        // The cast holds because every buffer in these cases comes from FakeDirectSound; the
        // instance index is not checked, so it must name a live instance.
        return static_cast<FakeBuffer *>(m.GetInstance(instance)->buffer);
    }
};

TEST_F(SoundManagerTest, LoadsSamplesFromThePack)
{
    SoundManager m;
    // Samples are numbered from 0 in load order, so the second load returns 1.
    EXPECT_EQ(m.LoadSample("fire_sound01", "fire_sound01.wav"), 0);
    EXPECT_EQ(m.LoadSample("hit_sound01", "HIT_SOUND01.WAV"), 1) << "pack names ignore case";
    ASSERT_EQ(m.GetSampleCount(), 2);
    const SoundSample *s = m.GetSample(1);
    EXPECT_STREQ(s->name, "hit_sound01");
    EXPECT_EQ(s->description.dwFlags, 0x40BAu);
    // 300 samples of two bytes each.
    EXPECT_EQ(s->description.dwBufferBytes, 600u);
    ASSERT_NE(s->description.lpwfxFormat, nullptr);
    EXPECT_EQ(s->description.lpwfxFormat->nSamplesPerSec, 22050u);
    // The sample keeps the data chunk's bytes, equal to the square wave written into the pack.
    EXPECT_EQ(std::memcmp(s->data, Samples16(300).data(), 600), 0);
    EXPECT_NE(s->view, nullptr);
    // A sample found in the pack leaves no debug file behind.
    EXPECT_FALSE(Exists("suka.dbg"));

    EXPECT_EQ(m.FindSample("hit_sound01"), 1);
    // Lookup by sample name is case-sensitive, unlike lookup in the pack.
    EXPECT_EQ(m.FindSample("HIT_SOUND01"), -1) << "sample names match exactly";
    EXPECT_EQ(m.FindSample("fire_sound01"), 0);
    EXPECT_EQ(m.FindSample(nullptr), -1);
}

TEST_F(SoundManagerTest, AMissingSampleLeavesExactlyItsNameInTheDebugFile)
{
    // The older content is longer than either name written later, so a write that did not truncate
    // would leave its tail behind and fail the exact comparisons.
    WriteFile("suka.dbg", "an older and much longer entry name.wav\n");
    SoundManager m;
    EXPECT_EQ(m.LoadSample("exp_sound02", "exp_sound02.wav"), -1);
    EXPECT_EQ(ReadFile(scratch.Path("suka.dbg")), "exp_sound02.wav");
    EXPECT_EQ(m.LoadSample("exp_sound03", "exp_sound03.wav"), -1);
    // Each miss replaces the file's content rather than appending to it.
    EXPECT_EQ(ReadFile(scratch.Path("suka.dbg")), "exp_sound03.wav") << "the last missing one";
    EXPECT_EQ(m.GetSampleCount(), 0);
}

// A FIFO by that name would wait for a reader forever: only a regular
// file is written, and the sample is simply missing.
TEST_F(SoundManagerTest, AFifoAsTheDebugFileIsLeftAloneWithoutWaiting)
{
    ASSERT_EQ(mkfifo(scratch.Path("suka.dbg").c_str(), 0644), 0);
    Watchdog watchdog(30);
    SoundManager m;
    EXPECT_EQ(m.LoadSample("exp_sound02", "exp_sound02.wav"), -1);
    struct stat st;
    ASSERT_EQ(stat(scratch.Path("suka.dbg").c_str(), &st), 0);
    // The FIFO is still there and has not been replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(m.LoadSample("fire_sound01", "fire_sound01.wav"), 0) << "the next sample still loads";
}

TEST_F(SoundManagerTest, ABadWaveInThePackIsNotASample)
{
    std::string cut = MonoWave(200);
    // Dropping the last byte leaves a data chunk one byte shorter than its header declares, 399 of
    // 400.
    cut.resize(cut.size() - 1);
    scratch.MakePack({{"cut.wav", cut}, {"text.wav", "not a wave"}});
    SoundManager m;
    // Both files are in the pack but do not parse, so both loads return -1 and add no sample.
    EXPECT_EQ(m.LoadSample("cut", "cut.wav"), -1);
    EXPECT_EQ(m.LoadSample("text", "text.wav"), -1);
    EXPECT_EQ(m.GetSampleCount(), 0);
    EXPECT_FALSE(Exists("suka.dbg")) << "they are in the pack";
}

TEST_F(SoundManagerTest, LongNamesAreCutTo99Characters)
{
    SoundManager m;
    // The stored name keeps the first 99 characters, so the full 150-character name no longer
    // matches while its 99-character prefix finds index 0.
    const std::string long_name(150, 'n');
    ASSERT_EQ(m.LoadSample(long_name.c_str(), "fire_sound01.wav"), 0);
    EXPECT_EQ(std::strlen(m.GetSample(0)->name), 99u);
    EXPECT_EQ(m.FindSample(long_name.c_str()), -1);
    EXPECT_EQ(m.FindSample(long_name.substr(0, 99).c_str()), 0);
}

TEST_F(SoundManagerTest, PlayGivesEveryInstanceItsOwnStartedBuffer)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    EXPECT_EQ(m.Play(0, 0), 0);
    EXPECT_EQ(m.Play(0, 1), 1);
    ASSERT_EQ(m.GetInstanceCount(), 2);
    // One buffer per Play: each instance gets a buffer of its own rather than sharing one per
    // sample.
    ASSERT_EQ(ds->buffers.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        FakeBuffer *b = BufferOf(m, i);
        EXPECT_EQ(b, ds->buffers[i]);
        EXPECT_EQ(std::string(b->bytes.begin(), b->bytes.end()), Samples16(200)) << "a copy of the sample";
        // Before playing, each buffer is stopped and then set back to its start, in that order.
        EXPECT_EQ(b->log, (std::vector<std::string>{"stop", "rewind"}));
        // At the default master volume the buffer volume is 0.
        EXPECT_EQ(b->volume, 0);
        EXPECT_EQ(m.GetInstance(i)->buffer_3d, nullptr);
        // The instance carries these distances even with no 3D buffer.
        EXPECT_EQ(m.GetInstance(i)->min_distance, 500);
        EXPECT_EQ(m.GetInstance(i)->max_distance, 5000);
    }
    EXPECT_EQ(BufferOf(m, 0)->plays, std::vector<DWORD>{0});
    // A loop argument of 1 becomes DSBPLAY_LOOPING; 0 plays once with no flags.
    EXPECT_EQ(BufferOf(m, 1)->plays, std::vector<DWORD>{DSBPLAY_LOOPING});
    EXPECT_EQ(m.GetInstance(1)->loop, 1);
    // Two instances exist, so the third gets index 2.
    EXPECT_EQ(m.PlayByName("fire", 0), 2);
    EXPECT_EQ(m.PlayByName("nothing", 0), -1);
    // Only sample 0 is loaded, so index 1 is out of range just like -1.
    EXPECT_EQ(m.Play(1, 0), -1);
    EXPECT_EQ(m.Play(-1, 0), -1);
}

TEST_F(SoundManagerTest, FailedBuffersPlayNothing)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    // Buffer creation fails outright, so no instance is made.
    ds->fail_create = true;
    EXPECT_EQ(m.Play(0, 0), -1);
    ds->fail_create = false;

    // Creation succeeds here, but each new buffer refuses Lock, so the sample bytes cannot be
    // copied in.
    struct LockFails : FakeDirectSound {
        HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER *out, LPUNKNOWN outer) override
        {
            HRESULT hr = FakeDirectSound::CreateSoundBuffer(d, out, outer);
            buffers.back()->fail_lock = true;
            return hr;
        }
    };
    auto *failing = new LockFails;
    // Swapped in only for this step; ds is put back before this fake is released, so TearDown
    // still works on the fixture's own fake.
    direct_sound = failing;
    EXPECT_EQ(m.Play(0, 0), -1);
    EXPECT_EQ(failing->Held(), 0) << "the unfilled buffer is released";
    // Neither failure leaves an instance behind.
    EXPECT_EQ(m.GetInstanceCount(), 0);
    direct_sound = ds;
    failing->Release();
}

TEST_F(SoundManagerTest, VolumeIsClampedAndReachesEveryBuffer)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    m.Play(0, 0);
    m.Play(0, 1);
    // Values outside 0 to 100 are clamped.
    m.SetVolume(150);
    EXPECT_EQ(m.GetVolume(), 100);
    m.SetVolume(-5);
    EXPECT_EQ(m.GetVolume(), 0);
    // Volumes 0, 40 and 100 fit -5000 + 50 × volume, so 0 gives -5000 and 40 gives -5000 + 2000 =
    // -3000, on every playing buffer.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(BufferOf(m, i)->volume, -5000);
    const size_t calls = BufferOf(m, 0)->volumes.size();
    // Setting the volume already in force makes no SetVolume call on any buffer.
    m.SetVolume(0);
    EXPECT_EQ(BufferOf(m, 0)->volumes.size(), calls) << "the current value changes nothing";

    m.SetVolume(40);
    EXPECT_EQ(BufferOf(m, 1)->volume, -3000);
    m.Play(0, 0);
    EXPECT_EQ(BufferOf(m, 2)->volume, -3000) << "new sounds start at the master volume";
    m.SetVolume(100);
    EXPECT_EQ(BufferOf(m, 2)->volume, 0);
}

TEST_F(SoundManagerTest, UpdateRemovesFinishedSoundsAndKeepsPausedOnes)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    ASSERT_EQ(m.LoadSample("hit", "hit_sound01.wav"), 1);
    // Instances 0 to 2 play fire, instance 3 plays hit.
    for (int i = 0; i < 4; ++i)
        m.Play(i == 3 ? 1 : 0, 0);
    FakeBuffer *last = BufferOf(m, 3);
    FakeBuffer *paused = BufferOf(m, 2);
    // Two adjacent one-shots end; the third is paused.
    BufferOf(m, 0)->playing = false;
    BufferOf(m, 1)->playing = false;
    // Pause stops the buffer without rewinding it and sets the instance's paused flag.
    m.Pause(2);
    EXPECT_EQ(m.GetInstance(2)->paused, 1);
    EXPECT_EQ(paused->log.back(), "stop") << "stopped, not rewound";
    // Update drops instances whose buffer stopped and which are not paused, and moves the
    // survivors down in their old order: paused to 0, last to 1.
    m.Update();
    ASSERT_EQ(m.GetInstanceCount(), 2);
    EXPECT_EQ(BufferOf(m, 0), paused);
    EXPECT_EQ(BufferOf(m, 1), last);
    EXPECT_EQ(ds->Held(), 2) << "the finished buffers are released";

    m.Resume(0);
    EXPECT_EQ(m.GetInstance(0)->paused, 0);
    // Resume calls Play again with flags 0 for this one-shot, and no rewind follows the stop.
    EXPECT_EQ(paused->plays, (std::vector<DWORD>{0, 0}));
    EXPECT_EQ(paused->log.back(), "stop") << "resumed where it stopped";
    m.Update();
    EXPECT_EQ(m.GetInstanceCount(), 2);

    // A lost buffer is restored; a status that cannot be read ends the sound.
    last->lost = true;
    paused->fail_status = true;
    m.Update();
    // Restore is called once and the sound stays.
    EXPECT_EQ(last->restores, 1);
    // Only the instance whose status could not be read is gone, so the restored one moves to index
    // 0.
    ASSERT_EQ(m.GetInstanceCount(), 1);
    EXPECT_EQ(BufferOf(m, 0), last);
}

TEST_F(SoundManagerTest, PauseAndResumeByNameAndAll)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    ASSERT_EQ(m.LoadSample("hit", "hit_sound01.wav"), 1);
    m.Play(0, 1);
    m.Play(1, 0);
    m.Play(1, 0);
    // The first instance of hit is index 1.
    EXPECT_EQ(m.FindInstanceOfSample("hit"), 1);
    EXPECT_EQ(m.FindInstanceOfSample("none"), -1);
    // Only the first instance of the named sample is paused; the second hit at index 2 plays on.
    m.PauseByName("hit");
    EXPECT_EQ(m.GetInstance(1)->paused, 1);
    EXPECT_EQ(m.GetInstance(2)->paused, 0);
    m.PauseAll();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.GetInstance(i)->paused, 1);
    m.ResumeByName("fire");
    EXPECT_EQ(BufferOf(m, 0)->plays.back(), DSBPLAY_LOOPING) << "a looping sound loops on";
    m.ResumeAll();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.GetInstance(i)->paused, 0);
    // Buffer 1 was played twice, once by Play and once by ResumeAll.
    EXPECT_EQ(BufferOf(m, 1)->plays.size(), 2u);
    m.Resume(1);
    EXPECT_EQ(BufferOf(m, 1)->plays.size(), 2u) << "not paused: nothing";
}

TEST_F(SoundManagerTest, StopAndUnload)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    ASSERT_EQ(m.LoadSample("hit", "hit_sound01.wav"), 1);
    m.Play(0, 0);
    m.Play(1, 0);
    m.Play(0, 0);
    // Stopping by name removes the instance and shifts later ones down, so index 1 now holds the
    // second fire.
    m.StopByName("hit");
    ASSERT_EQ(m.GetInstanceCount(), 2);
    EXPECT_EQ(m.GetInstance(1)->sample, 0);
    // The buffer is stopped before the code lets go of it, leaving only the fake's own reference.
    EXPECT_EQ(ds->buffers[1]->log.back(), "stop");
    EXPECT_EQ(ds->buffers[1]->Refs(), 1u) << "released";
    // An index past the end is ignored.
    m.Stop(5);
    EXPECT_EQ(m.GetInstanceCount(), 2);

    // Unloading leaves playing sounds alone; their index may then name none.
    m.UnloadSampleByName("fire");
    ASSERT_EQ(m.GetSampleCount(), 1);
    EXPECT_STREQ(m.GetSample(0)->name, "hit");
    EXPECT_EQ(m.GetInstanceCount(), 2);
    EXPECT_EQ(m.FindInstanceOfSample("hit"), 0) << "index 0 names hit now";
    m.UnloadSample(0);
    EXPECT_EQ(m.FindInstanceOfSample("hit"), -1) << "no sample behind the index";
    // Unloading from an empty sample list changes nothing the later checks see.
    m.UnloadSample(0);
    m.StopAll();
    EXPECT_EQ(m.GetInstanceCount(), 0);
    // StopAll releases every buffer the code still held.
    EXPECT_EQ(ds->Held(), 0);
}

TEST_F(SoundManagerTest, DisabledPlaysNothing)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    m.Play(0, 1);
    // Disabling stops and removes all instances, the looping one included.
    m.Disable();
    EXPECT_EQ(m.IsDisabled(), 1);
    EXPECT_EQ(m.GetInstanceCount(), 0);
    EXPECT_EQ(m.Play(0, 0), -1);
    EXPECT_EQ(m.FindSample("fire"), 0) << "the finders need only DirectSound";
    m.Enable();
    EXPECT_EQ(m.IsDisabled(), 0);
    // Once enabled again, Play works and instance numbering starts again at 0.
    EXPECT_EQ(m.Play(0, 0), 0);
}

TEST_F(SoundManagerTest, ReleaseAllFreesSamplesAndInstances)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    m.Play(0, 1);
    // Samples go as well as instances, and every buffer is released.
    m.ReleaseAll();
    EXPECT_EQ(m.GetSampleCount(), 0);
    EXPECT_EQ(m.GetInstanceCount(), 0);
    EXPECT_EQ(ds->Held(), 0);
}

TEST_F(SoundManagerTest, EverythingIsInertWithoutDirectSound)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("fire", "fire_sound01.wav"), 0);
    m.Play(0, 0);
    // From here the loaded sample and the playing instance must stay exactly as they are through
    // every call below.
    direct_sound = nullptr;
    EXPECT_EQ(m.LoadSample("hit", "hit_sound01.wav"), -1);
    // A missing file is not logged either.
    EXPECT_EQ(m.LoadSample("gone", "gone.wav"), -1);
    EXPECT_FALSE(Exists("suka.dbg")) << "nothing written";
    EXPECT_EQ(m.Play(0, 0), -1);
    EXPECT_EQ(m.PlayByName("fire", 0), -1);
    EXPECT_EQ(m.FindSample("fire"), -1);
    EXPECT_EQ(m.FindInstanceOfSample("fire"), -1);
    // Marked finished so that an Update that did run would remove it.
    BufferOf(m, 0)->playing = false;
    m.Update();
    m.Pause(0);
    m.Stop(0);
    m.StopAll();
    m.ReleaseAll();
    EXPECT_EQ(m.GetInstanceCount(), 1) << "nothing touched";
    EXPECT_EQ(m.GetInstance(0)->paused, 0);
    EXPECT_EQ(m.GetSampleCount(), 1);
    // Restored so the global matches ds again before TearDown.
    direct_sound = ds;
}

// Over OpenAL's null output: real buffers that end in real time.
class RealSoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment must be set before OpenAL starts, and the scratch directory must exist.
        ASSERT_TRUE(null_output);
        ASSERT_TRUE(scratch.ok());
        // InitSound must succeed; ReleaseSound in TearDown undoes it.
        ASSERT_EQ(InitSound(nullptr), 0);
        // float.wav declares format tag 3 with 32 bits, absurd.wav has a format chunk of zeros and
        // empty.wav has no sample bytes.
        scratch.MakePack({{"short.wav", MonoWave(1100)},  // 50 ms
                          {"long.wav", MonoWave(44100)},  // 2 s
                          {"float.wav", Riff(Chunk("fmt ", PcmFormat(1, 32, 22050, 16, 3)) + Chunk("data", Samples16(100)))},
                          {"absurd.wav", Riff(Chunk("fmt ", std::string(16, '\0')) + Chunk("data", Samples16(100)))},
                          {"empty.wav", Riff(Chunk("fmt ", PcmFormat(1, 16, 22050)) + Chunk("data", ""))}});
    }
    void TearDown() override { ReleaseSound(); }
    // Built with the fixture, before SetUp, so the pack is made inside the scratch directory.
    ScratchDir scratch;
};

TEST_F(RealSoundManagerTest, AFinishedSoundGoesAtTheNextUpdate)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("short", "short.wav"), 0);
    ASSERT_EQ(m.Play(0, 0), 0);
    ASSERT_EQ(m.Play(0, 0), 1);
    // Right after Play both 50 ms sounds are still running.
    m.Update();
    EXPECT_EQ(m.GetInstanceCount(), 2) << "still playing";
    // 400 ms is eight times the sound's length, slack for a slow scheduler.
    SleepMs(400);
    m.Update();
    EXPECT_EQ(m.GetInstanceCount(), 0);
}

TEST_F(RealSoundManagerTest, APausedSoundSurvivesAndPlaysOnWhereItStopped)
{
    SoundManager m;
    ASSERT_EQ(m.LoadSample("long", "long.wav"), 0);
    ASSERT_EQ(m.Play(0, 0), 0);
    SleepMs(300);
    m.Pause(0);
    DWORD stopped_at = 0;
    m.GetInstance(0)->buffer->GetCurrentPosition(&stopped_at, nullptr);
    // After 300 ms at 44100 bytes a second the position is near 13230; 4000 bytes, about 90 ms, is
    // a loose lower bound.
    EXPECT_GT(stopped_at, 4000u);
    SleepMs(200);
    // A paused sound is not playing, yet Update keeps it.
    m.Update();
    ASSERT_EQ(m.GetInstanceCount(), 1);
    m.Resume(0);
    DWORD status = 0, resumed = 0;
    m.GetInstance(0)->buffer->GetStatus(&status);
    m.GetInstance(0)->buffer->GetCurrentPosition(&resumed, nullptr);
    EXPECT_TRUE(status & DSBSTATUS_PLAYING);
    EXPECT_GE(resumed, stopped_at);
    // 4410 bytes is 100 ms of mono 16-bit sound at 22050 samples a second.
    EXPECT_LT(resumed, stopped_at + 4410u) << "on from where it stopped, not from the start";
    m.ReleaseAll();
}

TEST_F(RealSoundManagerTest, FormatsDirectSoundCannotTakeFailCleanly)
{
    SoundManager m;
    // Loading only parses the file; each of these fails later, when Play asks DirectSound for a
    // buffer.
    ASSERT_EQ(m.LoadSample("float", "float.wav"), 0) << "the file itself is sound";
    ASSERT_EQ(m.LoadSample("absurd", "absurd.wav"), 1);
    EXPECT_EQ(m.LoadSample("empty", "empty.wav"), 2);
    EXPECT_EQ(m.Play(0, 0), -1);
    EXPECT_EQ(m.Play(1, 0), -1);
    EXPECT_EQ(m.Play(2, 0), -1) << "no samples: no buffer";
    EXPECT_EQ(m.GetInstanceCount(), 0);
    m.ReleaseAll();
}

// Wave-out volume ----------------------------------------------------------------------

DWORD RawWaveOutVolume()
{
    // A 16-bit mono format only to open the mapped device: 2 bytes a frame give 44100 bytes a
    // second.
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 44100;
    HWAVEOUT device = nullptr;
    DWORD volume = 0;
    // If no device opens, 0 comes back, the same as a real volume of 0.
    if (waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC) == MMSYSERR_NOERROR) {
        // In the volume word the low 16 bits are the left channel and the high 16 bits the right.
        waveOutGetVolume(device, &volume);
        waveOutClose(device);
    }
    return volume;
}

void SetRawWaveOutVolume(DWORD volume)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 22050;
    f.wBitsPerSample = 8;
    f.nBlockAlign = 1;
    f.nAvgBytesPerSec = 22050;
    HWAVEOUT device = nullptr;
    // A failed ASSERT here returns only from this helper; the calling case is marked failed but
    // goes on.
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
    waveOutSetVolume(device, volume);
    waveOutClose(device);
}

TEST(WaveOutVolume, ReadsTheRightChannelAsAPercentage)
{
    ASSERT_TRUE(null_output);
    // Right channel 0x8000 is 32768 of 65535, 50.0008 percent, reported as 50.
    SetRawWaveOutVolume(0x8000FFFFu);
    EXPECT_EQ(GetWaveOutVolume(), 50);
    SetRawWaveOutVolume(0x0000FFFFu);
    EXPECT_EQ(GetWaveOutVolume(), 0) << "the left channel does not count";
    SetRawWaveOutVolume(0xFFFF0000u);
    EXPECT_EQ(GetWaveOutVolume(), 100);
}

TEST(WaveOutVolume, SetsBothChannelsClamped)
{
    ASSERT_TRUE(null_output);
    SetWaveOutVolume(50);
    // 50 percent of 65535 is 32767.5, stored as 32767 in both halves.
    EXPECT_EQ(RawWaveOutVolume(), 0x7FFF7FFFu);
    EXPECT_EQ(GetWaveOutVolume(), 49) << "32767 / 65535 is just under a half";
    SetWaveOutVolume(150);
    EXPECT_EQ(RawWaveOutVolume(), 0xFFFFFFFFu);
    SetWaveOutVolume(-3);
    EXPECT_EQ(RawWaveOutVolume(), 0u);
    // Leaves the device at full volume for whatever runs next.
    SetWaveOutVolume(100);
}

} // namespace
