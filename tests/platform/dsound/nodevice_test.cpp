// Without any audio output, DirectSound and wave-out fail cleanly.
#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "sound_samples.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// No OpenAL backend by this name exists, so none can open. OpenAL reads
// the variable at its first use, after this.
const bool no_backend = [] { return setenv("ALSOFT_DRIVERS", "vexmoor-no-such-output", 1) == 0; }();

TEST(NoAudioDevice, DirectSoundCreateFails)
{
    ASSERT_TRUE(no_backend);
    IDirectSound *ds = reinterpret_cast<IDirectSound *>(1);
    EXPECT_TRUE(FAILED(DirectSoundCreate(nullptr, &ds, nullptr)));
    EXPECT_EQ(ds, nullptr);
    // And again: nothing half-open was left behind.
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
}

TEST(NoAudioDevice, WaveOutDoesNotOpen)
{
    ASSERT_TRUE(no_backend);
    WAVEFORMATEX f = sound_test::PcmFormat(1, 16, 22050);
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(1);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC), MMSYSERR_NODRIVER);
}

} // namespace
