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
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ALSA's own output, which complains at length where no card exists.
const bool alsa_only = [] { return setenv("ALSOFT_DRIVERS", "alsa", 1) == 0; }();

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
    EXPECT_EQ(std::getenv("ALSOFT_LOGLEVEL"), nullptr) << "left for the programs started later";
}

// The two ways of opening the output, each tried twice; true where one
// opened a device.
struct Opener {
    const char *name;
    bool (*opens)();
};
const Opener openers[] = {
    {"DirectSoundCreate",
     [] {
         IDirectSound *ds = nullptr;
         const bool first = SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr));
         return SUCCEEDED(DirectSoundCreate(nullptr, &ds, nullptr)) || first;
     }},
    {"waveOutOpen",
     [] {
         WAVEFORMATEX f = sound_test::PcmFormat(1, 16, 22050);
         HWAVEOUT device = nullptr;
         const bool first = waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC) == MMSYSERR_NOERROR;
         return waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, WAVE_ALLOWSYNC) == MMSYSERR_NOERROR || first;
     }},
};

// Run by the test below in a fresh process of this program: the opener
// that VX_TEST_OPENER names, alone; then the log level its environment
// holds, in a file VX_TEST_LEVEL_FILE names. Exits 3 where it opened a
// device.
TEST(SilentWithoutDevice, DISABLED_OneOpenerAlone)
{
    const char *name = std::getenv("VX_TEST_OPENER");
    for (const Opener &o : openers)
        if (name && std::string(name) == o.name) {
            const bool opened = alsa_only && o.opens();
            const char *level = std::getenv("ALSOFT_LOGLEVEL");
            std::ofstream(std::getenv("VX_TEST_LEVEL_FILE")) << (level ? level : "unset");
            std::_Exit(opened ? 3 : 0);
        }
    std::_Exit(2);
}

// Each way of opening the output says it on its own: a program that only
// ever asks for DirectSound hears why it is silent, and so does one that
// only asks for wave-out. Each runs in a process of its own, where OpenAL
// has not started yet. OpenAL's log is held back for its start and the
// variable that does it is gone after, unless the user chose a level: that
// one stays, and OpenAL speaks at it.
TEST(SilentWithoutDevice, EachOpenerAloneSaysItOnce)
{
    char pattern[] = "/tmp/vx_level_XXXXXX";
    const int level_fd = mkstemp(pattern);
    ASSERT_GE(level_fd, 0);
    close(level_fd);
    const std::string level_file = pattern;
    for (const Opener &o : openers)
        for (const char *user_level : {(const char *)nullptr, "3"}) {
            SCOPED_TRACE(std::string(o.name) + (user_level ? " at the user's level" : ""));
            int out[2];
            ASSERT_EQ(pipe(out), 0);
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                dup2(out[1], 2);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                setenv("VX_TEST_OPENER", o.name, 1);
                setenv("VX_TEST_LEVEL_FILE", level_file.c_str(), 1);
                if (user_level)
                    setenv("ALSOFT_LOGLEVEL", user_level, 1);
                else
                    unsetenv("ALSOFT_LOGLEVEL");
                execl("/proc/self/exe", "silent_child", "--gtest_also_run_disabled_tests",
                      "--gtest_filter=SilentWithoutDevice.DISABLED_OneOpenerAlone", (char *)nullptr);
                _exit(127);
            }
            close(out[1]);
            std::string said;
            char chunk[256];
            for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
                said.append(chunk, (size_t)n);
            close(out[0]);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << said;
            std::ifstream in(level_file);
            const std::string level((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(level, user_level ? user_level : "unset");
            if (WEXITSTATUS(status) == 3)
                GTEST_SKIP() << "this machine has a sound device";
            ASSERT_EQ(WEXITSTATUS(status), 0) << said;
            EXPECT_NE(said.find("running silent"), std::string::npos) << said;
            if (user_level)
                EXPECT_LT(said.find('\n'), said.size() - 1) << "OpenAL speaks at the user's level:\n" << said;
            else
                EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line only:\n" << said;
        }
    unlink(level_file.c_str());
}

} // namespace
