// Many sounds at once, read back from OpenAL's wave-file output in
// floating point (OpenAL's own default output type, for which it leaves
// its limiter off unless asked): the mix never reaches full scale, and a
// sound alone keeps its loudness.
#include "platform/dsound.h"
#include "sound_samples.h"
#include "wave_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

using namespace sound_test;
using namespace wave_capture;

namespace {

// OpenAL reads its configuration at its first use, so set it up first.
const std::string output_file = ConfigureOutput("float32", "");

constexpr double kFullScale = 32767.0;

size_t SamplesAtFullScale(const Capture &out)
{
    size_t count = 0;
    for (const std::vector<double> *channel : {&out.left, &out.right})
        for (double v : *channel)
            count += std::fabs(v) >= kFullScale;
    return count;
}

// `count` tones of one frequency and phase, so that they add up: shots
// and explosions all at once. Ahead of the listener at first, or at its
// right, where the right channel carries a sound at its sample's level.
Capture PlayTogether(int count, double amplitude, bool at_the_side = false)
{
    Session s(output_file);
    if (!s.Ready())
        return Capture{};
    const std::vector<int16_t> tone = Tone(kRate, 0.5, amplitude, 220.0);
    for (int i = 0; i < count; ++i) {
        const D3DVECTOR place = at_the_side ? D3DVECTOR(100, 0, 0) : D3DVECTOR(0, 0, 100.0f + 10.0f * i);
        if (!s.Buffer3D(tone, place))
            return Capture{};
    }
    s.PlayAll();
    return s.Finish(900);
}

int PeakOfBoth(const Capture &out) { return std::max(Peak(out.left), Peak(out.right)); }

TEST(SoundMix, ManyFullVolumeSoundsAtOnceNeverReachFullScale)
{
    for (bool at_the_side : {false, true})
        for (int count : {2, 8, 30}) {
            SCOPED_TRACE(testing::Message() << count << " sounds" << (at_the_side ? " at the side" : " ahead"));
            const Capture out = PlayTogether(count, 32000.0, at_the_side);
            ASSERT_TRUE(out.ok);
            EXPECT_EQ(SamplesAtFullScale(out), 0u) << "peak " << PeakOfBoth(out);
            // Kept below full scale, not silenced.
            EXPECT_GT(PeakOfBoth(out), 16000);
        }
}

TEST(SoundMix, ASoundAloneKeepsItsLoudness)
{
    // Quiet and loud sounds alone come out at their samples' levels: the
    // mix is not turned down while nothing overlaps.
    for (double amplitude : {4000.0, 16000.0, 28000.0}) {
        SCOPED_TRACE(testing::Message() << "amplitude " << amplitude);
        const Capture out = PlayTogether(1, amplitude, true);
        ASSERT_TRUE(out.ok);
        EXPECT_NEAR(Peak(out.right), amplitude, amplitude * 0.01);
    }
}

// Room is made only for what can still add up: not for the loud start of
// a sound that has played it, nor for more than a far sound brings.
TEST(SoundMix, RoomOnlyForWhatIsStillToCome)
{
    struct Case {
        const char *what;
        std::vector<int16_t> first;
        D3DVECTOR first_place;
        float rolloff;
    };
    // A loud tenth of a second, then a quiet tail.
    std::vector<int16_t> loud_start = Tone(kRate, 1.5, 2000.0, 220.0);
    for (size_t i = 0; i < (size_t)kRate / 10; ++i)
        loud_start[i] = (int16_t)(loud_start[i] * 15);
    const Case cases[] = {
        {"its loud start played", loud_start, D3DVECTOR(-100, 0, 0), 1.0f},
        {"far away", Tone(kRate, 1.5, 30000.0, 220.0), D3DVECTOR(-5000, 0, 0), 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s(output_file);
        ASSERT_TRUE(s.Ready());
        s.listener->SetRolloffFactor(c.rolloff, DS3D_IMMEDIATE);
        ASSERT_NE(s.Buffer3D(c.first, c.first_place), nullptr);
        s.PlayAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The second sound, at the right, alone would fit under the ceiling;
        // with the first one's loudest sample it would not.
        IDirectSoundBuffer *second = s.Buffer(k3DFlags, Tone(kRate, 0.3, 20000.0, 330.0));
        ASSERT_NE(second, nullptr);
        IDirectSound3DBuffer *second_3d = nullptr;
        ASSERT_EQ(second->QueryInterface(IID_IDirectSound3DBuffer, (void **)&second_3d), DS_OK);
        second_3d->SetMinDistance(500.0f, DS3D_IMMEDIATE);
        second_3d->SetPosition(100, 0, 0, DS3D_IMMEDIATE);
        s.spatial.push_back(second_3d);
        second->Play(0, 0, 0);
        const Capture out = s.Finish(1400);
        ASSERT_TRUE(out.ok);
        EXPECT_NEAR(Peak(out.right), 20000.0, 20000.0 * 0.05);
    }
}

} // namespace
