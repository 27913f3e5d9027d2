// What DirectSound plays, read back from OpenAL's wave-file output:
// panning from 3D positions and the listener's orientation, the distance
// model, volume, deferred settings and resuming after Stop.
#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "sound_samples.h"
#include "wave_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace sound_test;

namespace {

using namespace wave_capture;

// OpenAL reads its configuration at its first use, so set it up first.
const std::string output_file = ConfigureOutput("int16", "");

class Session : public wave_capture::Session {
public:
    Session() : wave_capture::Session(output_file) {}
};

struct SideCase {
    const char *what;
    D3DVECTOR source;
    D3DVECTOR front;
    bool right_louder;
};

class SoundSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(SoundSide, ComesOutOnTheListenersSide)
{
    const SideCase &c = GetParam();
    Session s;
    ASSERT_TRUE(s.Ready());
    s.listener->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_IMMEDIATE);
    ASSERT_NE(s.Tone3D(c.source), nullptr);
    s.PlayAll();
    Capture out = s.Finish(450);
    ASSERT_TRUE(out.ok);
    int left = Peak(out.left), right = Peak(out.right);
    ASSERT_GT(std::max(left, right), 1000) << "nothing was played";
    if (c.right_louder)
        EXPECT_GT(right, 2 * left) << "left " << left << " right " << right;
    else
        EXPECT_GT(left, 2 * right) << "left " << left << " right " << right;
}

// Left-handed: x right, y up, z ahead; facing +x, the right side is -z.
INSTANTIATE_TEST_SUITE_P(Positions, SoundSide,
                         ::testing::Values(SideCase{"right", {100, 0, 0}, {0, 0, 1}, true},
                                           SideCase{"left", {-100, 0, 0}, {0, 0, 1}, false},
                                           SideCase{"right, listener turned round", {100, 0, 0}, {0, 0, -1}, false},
                                           SideCase{"left, listener turned round", {-100, 0, 0}, {0, 0, -1}, true},
                                           SideCase{"behind, listener facing +x", {0, 0, -100}, {1, 0, 0}, true},
                                           SideCase{"ahead, listener facing +x", {0, 0, 100}, {1, 0, 0}, false}));

int RightPeakAt(float distance, float rolloff)
{
    Session s;
    if (!s.Ready())
        return -1;
    s.listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
    if (!s.Tone3D(D3DVECTOR(distance, 0, 0)))
        return -1;
    s.PlayAll();
    Capture out = s.Finish(450);
    return out.ok ? Peak(out.right) : -1;
}

TEST(SoundDistance, FollowsThePlatformsModel)
{
    const int full = RightPeakAt(100.0f, 1.0f); // inside the minimum distance
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(RightPeakAt(499.0f, 1.0f) / (double)full, 1.0, 0.02);
    struct {
        float distance, rolloff;
        double gain; // min / (min + rolloff * (distance - min)), distance capped at max
    } cases[] = {
        {2000.0f, 1.0f, 500.0 / 2000.0},
        {10000.0f, 1.0f, 500.0 / 5000.0},
        {2000.0f, 0.1f, 500.0 / 650.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " rolloff " << c.rolloff);
        EXPECT_NEAR(RightPeakAt(c.distance, c.rolloff) / (double)full, c.gain, 0.02);
    }
}

int CentrePeakAt(LONG volume)
{
    Session s;
    if (!s.Ready())
        return -1;
    IDirectSoundBuffer *b = s.Buffer(kPlainFlags, Tone(kRate, 0.25, 8000));
    if (!b || b->SetVolume(volume) != DS_OK)
        return -1;
    s.PlayAll();
    Capture out = s.Finish(450);
    return out.ok ? Peak(out.left) : -1;
}

TEST(SoundVolume, MinusSixDecibelsIsHalfTheAmplitude)
{
    const int full = CentrePeakAt(0);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(CentrePeakAt(-600) / (double)full, 0.5, 0.01);
    EXPECT_LT(CentrePeakAt(-10000), full / 50);
}

// The wave-out volume scales the whole output, both channels' mean.
TEST(SoundVolume, TheProcessVolumeScalesEverySound)
{
    const int full = CentrePeakAt(0);
    ASSERT_GT(full, 1000);
    WAVEFORMATEX f = PcmFormat(2, 16, kRate);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(device, 0x40004000u), MMSYSERR_NOERROR);
    const int quarter = CentrePeakAt(0);
    waveOutSetVolume(device, 0xFFFFFFFFu);
    waveOutClose(device);
    EXPECT_NEAR(quarter / (double)full, 0x4000 / 65535.0, 0.01);
}

TEST(SoundDeferred, PositionsWaitForTheCommit)
{
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "not committed");
        Session s;
        ASSERT_TRUE(s.Ready());
        IDirectSound3DBuffer *b3d = s.Tone3D(D3DVECTOR(-100, 0, 0));
        ASSERT_NE(b3d, nullptr);
        b3d->SetPosition(100, 0, 0, DS3D_DEFERRED);
        if (commit)
            s.listener->CommitDeferredSettings();
        s.PlayAll();
        Capture out = s.Finish(450);
        ASSERT_TRUE(out.ok);
        const int left = Peak(out.left), right = Peak(out.right);
        if (commit)
            EXPECT_GT(right, 2 * left);
        else
            EXPECT_GT(left, 2 * right);
    }
}

TEST(SoundResume, StopThenPlayGoesOnFromThePosition)
{
    // A rising ramp: where playing resumes shows in the values.
    std::vector<int16_t> ramp(kRate);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (int16_t)(2000 + (int)(14000.0 * (double)i / kRate));
    Session s;
    ASSERT_TRUE(s.Ready());
    IDirectSoundBuffer *b = s.Buffer(kPlainFlags, ramp);
    ASSERT_NE(b, nullptr);
    b->Play(0, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    b->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    b->Play(0, 0, 0);
    Capture out = s.Finish(1100);
    ASSERT_TRUE(out.ok);
    const std::vector<double> &v = out.left;

    // The sound, the gap of the pause, the rest of the sound.
    auto loud = [&](size_t i) { return v[i] > 500; };
    size_t first = 0;
    while (first < v.size() && !loud(first))
        ++first;
    size_t gap = first;
    while (gap < v.size() && loud(gap))
        ++gap;
    size_t after = gap;
    while (after < v.size() && !loud(after))
        ++after;
    ASSERT_LT(after, v.size()) << "nothing after the pause";
    EXPECT_GT(after - gap, (size_t)kRate / 10) << "the pause shows as silence";
    size_t end = after;
    while (end < v.size() && loud(end))
        ++end;

    // Resuming fades in over the first mixing period; past it, the ramp
    // goes on from where it stopped (a restart would begin near 2000 again).
    ASSERT_GT(gap - first, 4096u + 1);
    const double slope = (v[gap - 1] - v[gap - 1 - 4096]) / 4096.0;
    const double expected = v[gap - 1] + slope * 2048;
    ASSERT_LT(after + 2048, v.size());
    EXPECT_NEAR(v[after + 2048], expected, 300) << "stopped at " << v[gap - 1];
    const size_t played = (gap - first) + (end - after);
    EXPECT_NEAR((double)played, (double)kRate, kRate * 0.03) << "the sound plays once, whole";
}

TEST(SoundReuse, ABufferOnAnEndedSoundsMemoryPlaysOnlyItsOwnData)
{
    // Three sounds of one size, each released once it has ended: a loud
    // tone, a buffer never filled, a soft tone. Each takes the memory of
    // the one before.
    Session s;
    ASSERT_TRUE(s.Ready());
    const std::vector<int16_t> loud = Tone(kRate, 0.25, 8000), soft = Tone(kRate, 0.25, 2000);
    WAVEFORMATEX f = PcmFormat(1, 16, kRate);
    DSBUFFERDESC d = Description(kPlainFlags, (DWORD)(loud.size() * 2), &f);
    for (const std::vector<int16_t> *samples : {&loud, (const std::vector<int16_t> *)nullptr, &soft}) {
        IDirectSoundBuffer *b = nullptr;
        ASSERT_EQ(s.ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (samples) {
            ASSERT_TRUE(Fill(b, samples->data(), (DWORD)(samples->size() * 2)));
        }
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        b->Release();
    }
    Capture out = s.Finish(100);
    ASSERT_TRUE(out.ok);
    const std::vector<double> &v = out.left;
    size_t first = 0;
    while (first < v.size() && std::fabs(v[first]) < 500)
        ++first;
    const size_t loud_end = first + (size_t)(kRate * 0.27);
    ASSERT_LT(loud_end, v.size()) << "the loud tone did not play";
    const std::vector<double> tone(v.begin() + first, v.begin() + loud_end), rest(v.begin() + loud_end, v.end());
    // The silent buffer adds nothing of the loud tone; the soft one is heard.
    EXPECT_NEAR(Peak(rest) / (double)Peak(tone), 0.25, 0.03) << "loud " << Peak(tone) << " after " << Peak(rest);
}

} // namespace
