// Many sounds at once, read back from OpenAL's wave-file output in
// floating point (OpenAL's own default output type, for which it leaves
// its limiter off unless asked): the mix never clips hard, and a sound
// plays at its own level whatever else plays.
#include "platform/dsound.h"
#include "sound_samples.h"
#include "wave_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace sound_test;
using namespace wave_capture;

namespace {

// OpenAL reads its configuration at its first use, so set it up first.
const std::string output_file = ConfigureOutput("float32", "");

constexpr double kFullScale = 32767.0;

// The longest run of consecutive samples of one channel at full scale or
// beyond: a clipped mix holds its peaks there, a limited one only touches it.
size_t LongestRunAtFullScale(const Capture &out)
{
    size_t longest = 0;
    for (const std::vector<double> *channel : {&out.left, &out.right}) {
        size_t run = 0;
        for (double v : *channel) {
            run = std::fabs(v) >= kFullScale ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

int PeakOfBoth(const Capture &out) { return std::max(Peak(out.left), Peak(out.right)); }

// `count` tones of one frequency and phase, so that they add up: shots
// and explosions all at once. Ahead of the listener, or at its right,
// where the right channel carries a sound at its sample's level.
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

TEST(SoundMix, FullVolumeSoundsAtOnceNeverClipHard)
{
    // Up to eight started in one sample, nearly eight times full scale in
    // phase: as much as OpenAL Soft's limiter (1.19) holds at an onset.
    for (bool at_the_side : {false, true})
        for (int count : {2, 5, 8}) {
            SCOPED_TRACE(testing::Message() << count << " sounds" << (at_the_side ? " at the side" : " ahead"));
            const Capture out = PlayTogether(count, 32000.0, at_the_side);
            ASSERT_TRUE(out.ok);
            EXPECT_LT(LongestRunAtFullScale(out), 3u) << "peak " << PeakOfBoth(out);
            // Held near full scale, not turned down.
            EXPECT_GT(PeakOfBoth(out), 24000);
        }
}

TEST(SoundMix, ASoundAloneKeepsItsLoudness)
{
    for (double amplitude : {4000.0, 16000.0, 28000.0}) {
        SCOPED_TRACE(testing::Message() << "amplitude " << amplitude);
        const Capture out = PlayTogether(1, amplitude, true);
        ASSERT_TRUE(out.ok);
        EXPECT_NEAR(Peak(out.right), amplitude, amplitude * 0.01);
    }
}

// The amplitude of the `hz` component of a channel over samples
// [from, to), by projection on its sine and cosine.
double AmplitudeAt(const std::vector<double> &channel, double hz, size_t from, size_t to)
{
    double s = 0, c = 0;
    for (size_t i = from; i < to && i < channel.size(); ++i) {
        const double phase = 2.0 * M_PI * hz * (double)i / kRate;
        s += channel[i] * std::sin(phase);
        c += channel[i] * std::cos(phase);
    }
    const double n = (double)(std::min(to, channel.size()) - from);
    return n > 0 ? 2.0 * std::hypot(s, c) / n : 0.0;
}

// One sound at the right, alone or with a loud one at the left or ahead
// that together would pass full scale's nine tenths (but not full scale):
// the first one's level on the right channel stays what it was.
TEST(SoundMix, ASoundsLevelIsTheSameWithAnotherPlaying)
{
    constexpr double kHz = 440.0, kOtherHz = 275.0;
    // Whole periods of both tones in the middle of the sounds.
    const size_t from = kRate / 10, to = from + kRate / 5;
    auto level = [&](const D3DVECTOR *other_place, double other_amplitude) {
        Session s(output_file);
        if (!s.Ready())
            return -1.0;
        if (!s.Buffer3D(Tone(kRate, 0.5, 14000.0, kHz), D3DVECTOR(100, 0, 0)))
            return -1.0;
        if (other_place && !s.Buffer3D(Tone(kRate, 0.5, other_amplitude, kOtherHz), *other_place))
            return -1.0;
        s.PlayAll();
        const Capture out = s.Finish(800);
        if (!out.ok)
            return -1.0;
        // The output starts when the first sound does, give or take a period of mixing.
        size_t start = 0;
        while (start < out.right.size() && std::fabs(out.right[start]) < 1.0)
            ++start;
        return AmplitudeAt(out.right, kHz, start + from, start + to);
    };
    const double alone = level(nullptr, 0);
    ASSERT_GT(alone, 10000.0);
    const D3DVECTOR left(-100, 0, 0), ahead(0, 0, 100);
    struct Case {
        const char *what;
        const D3DVECTOR *place;
        double amplitude;
    } cases[] = {{"loud one at the left", &left, 28000.0}, {"one ahead", &ahead, 20000.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double with_other = level(c.place, c.amplitude);
        ASSERT_GT(with_other, 0.0);
        EXPECT_NEAR(20.0 * std::log10(with_other / alone), 0.0, 0.5) << alone << " alone, " << with_other;
    }
}

} // namespace
