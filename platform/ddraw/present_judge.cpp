#include "ddraw/present_judge.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "kernel/clean_start.h"
#include "kernel/paths.h"
#include "kernel/trusted_path.h"

extern char **environ;

namespace vx::ddraw {
namespace {

constexpr const char *kProgram = "vx_present_probe";

// Beside the running program, where it is installed and where the build
// puts it (or a link to it) beside every program that presents; nowhere
// else. Empty where it is missing or is not ours to start: the rule
// ShellExecute keeps, none that another user could have put there or
// changed (said once).
std::string ProgramPath()
{
    const std::string path = vx::kernel::ProgramDirectory() + "/" + kProgram;
    if (!vx::kernel::IsRegularFile(path) || access(path.c_str(), X_OK) != 0)
        return "";
    if (std::string why; !vx::kernel::OnlyOursToChange(path, &why, "install the game where only you or root can change it")) {
        static bool said = false;
        if (!said)
            fprintf(stderr, "%s: not starting %s: %s\n", program_invocation_short_name, path.c_str(), why.c_str());
        said = true;
        return "";
    }
    return path;
}

int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool Named(const char *entry, const char *name)
{
    const size_t n = strlen(name);
    return strncmp(entry, name, n) == 0 && entry[n] == '=';
}

} // namespace

bool RendererJudge::Start(const char *video_driver)
{
    End();
    const std::string program = ProgramPath();
    if (program.empty())
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Its OpenGL driver writes no shader cache: it would stay behind for a
    // renderer the game may never use. It judges the video driver it is
    // given, whatever SDL would choose by itself.
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        if (!Named(*e, "MESA_SHADER_CACHE_DISABLE") && !Named(*e, "MESA_GLSL_CACHE_DISABLE") &&
            !Named(*e, "SDL_VIDEODRIVER") && !Named(*e, "SDL_VIDEO_DRIVER"))
            env.emplace_back(*e);
    env.emplace_back("MESA_SHADER_CACHE_DISABLE=true");
    env.emplace_back("MESA_GLSL_CACHE_DISABLE=true");
    env.emplace_back(std::string("SDL_VIDEODRIVER=") + video_driver);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = kProgram;
    char *argv[] = {arg0.data(), nullptr};

    // Started as the shell starts a program: nothing open of ours but the
    // pipe it answers on.
    vx::kernel::CleanStart start;
    posix_spawn_file_actions_addopen(start.Actions(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(start.Actions(), ends[1], 1);
    pid_t pid = -1;
    const int failed = start.Spawn(&pid, program.c_str(), argv, envp.data());
    close(ends[1]);
    if (failed != 0) {
        close(ends[0]);
        return false;
    }
    pid_ = pid;
    fd_ = ends[0];
    said_.clear();
    return true;
}

Verdict RendererJudge::Await(int timeout_ms, std::string *what)
{
    if (!Running()) {
        *what = "it was not started";
        return Verdict::kNoAnswer;
    }
    const int64_t until = NowMs() + timeout_ms;
    bool ended = false;
    while (said_.find('\n') == std::string::npos && said_.size() < 1024) {
        const int64_t left = until - NowMs();
        if (left <= 0)
            break; // no answer in time
        pollfd ready{fd_, POLLIN, 0};
        const int n = poll(&ready, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buffer[256];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ended = true;
            break;
        }
        said_.append(buffer, size_t(got));
    }
    const size_t line_end = said_.find('\n');
    const Verdict verdict =
        line_end == std::string::npos ? Verdict::kNoAnswer : ReadVerdictLine(said_.substr(0, line_end), what);
    End();
    if (verdict == Verdict::kNoAnswer)
        *what = ended ? "it ended without an answer" : "it gave no answer in time";
    return verdict;
}

void RendererJudge::End()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGKILL); // harmless when it has ended already: not reaped yet
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

Verdict JudgeRendererNow(std::string *what)
{
    RendererJudge judge;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (driver && judge.Start(driver))
        return judge.Await(kJudgeWaitMs, what);
    return JudgeRenderer(what);
}

} // namespace vx::ddraw
