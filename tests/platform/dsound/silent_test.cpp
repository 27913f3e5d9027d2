// Without a sound card, opening the output says once that the program runs
// silent, in place of what ALSA and OpenAL print on every attempt. OpenAL
// reads its settings at its first call: a program of its own.
#include "dsound/quiet_open.h"
#include "platform/dsound.h"
#include "platform/mmsystem.h"
#include "sound_samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// ALSA's own output, which complains at length where no card exists; the
// log held back as the program's entry does it.
const bool alsa_only = [] {
    vx::dsound::HoldBackOutputLog();
    return setenv("ALSOFT_DRIVERS", "alsa", 1) == 0;
}();

// What the calls in between write to standard error.
class StderrCapture {
public:
    StderrCapture()
    {
        char pattern[] = "/tmp/vx_stderr_XXXXXX";
        file_ = mkstemp(pattern);
        path_ = pattern;
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(file_, 2);
    }
    std::string Stop()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(file_);
        std::ifstream in(path_);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        unlink(path_.c_str());
        return text;
    }

private:
    int file_, saved_;
    std::string path_;
};

TEST(SilentWithoutDevice, OneLineSaysSoWhateverTriesToOpen)
{
    ASSERT_TRUE(alsa_only);
    StderrCapture capture;
    IDirectSound *ds = nullptr;
    const HRESULT first = DirectSoundCreate(nullptr, &ds, nullptr);
    const HRESULT second = DirectSoundCreate(nullptr, &ds, nullptr);
    WAVEFORMATEX f = sound_test::PcmFormat(1, 16, 22050);
    HWAVEOUT device = nullptr;
    const MMRESULT wave = waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC);
    const std::string said = capture.Stop();
    if (SUCCEEDED(first)) {
        ds->Release();
        if (device)
            waveOutClose(device);
        GTEST_SKIP() << "this machine has a sound device";
    }
    EXPECT_EQ(second, DSERR_NODRIVER);
    EXPECT_EQ(wave, static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line only:\n" << said;
    EXPECT_NE(said.find("running silent"), std::string::npos) << said;
}

// The log is held back only where the user chose no level of its own.
TEST(SilentWithoutDevice, ALogLevelTheUserChoseStays)
{
    ASSERT_EQ(setenv("ALSOFT_LOGLEVEL", "3", 1), 0);
    vx::dsound::HoldBackOutputLog();
    EXPECT_STREQ(std::getenv("ALSOFT_LOGLEVEL"), "3");
    ASSERT_EQ(unsetenv("ALSOFT_LOGLEVEL"), 0);
    vx::dsound::HoldBackOutputLog();
    EXPECT_STREQ(std::getenv("ALSOFT_LOGLEVEL"), "0");
}

} // namespace
