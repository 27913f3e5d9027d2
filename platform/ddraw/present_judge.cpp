#include "ddraw/present_judge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

extern char **environ;

namespace vx::ddraw {
namespace {

constexpr const char *kProgram = "vx_present_probe";

// Beside the running program (where it is installed), else where this build
// made it.
std::string ProgramPath()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, size_t(n));
        path.resize(path.rfind('/') + 1);
        path += kProgram;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
#ifdef VX_BUILT_PROBE
    if (access(VX_BUILT_PROBE, X_OK) == 0)
        return VX_BUILT_PROBE;
#endif
    return "";
}

int64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

bool RendererJudge::Start()
{
    End();
    const std::string program = ProgramPath();
    if (program.empty())
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // Its OpenGL driver writes no shader cache: it would stay behind for a
    // renderer the game may never use.
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, "MESA_SHADER_CACHE_DISABLE=", 26) != 0 && std::strncmp(*e, "MESA_GLSL_CACHE_DISABLE=", 24) != 0)
            env.emplace_back(*e);
    env.emplace_back("MESA_SHADER_CACHE_DISABLE=true");
    env.emplace_back("MESA_GLSL_CACHE_DISABLE=true");
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = kProgram;
    char *argv[] = {arg0.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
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

RendererJudge::Verdict RendererJudge::Await(int timeout_ms, std::string *what)
{
    if (!Running())
        return Verdict::kNoAnswer;
    const int64_t until = NowMs() + timeout_ms;
    bool ended = false;
    while (said_.find('\n') == std::string::npos && said_.size() < 1024) {
        const int64_t left = until - NowMs();
        pollfd ready{fd_, POLLIN, 0};
        const int n = poll(&ready, 1, left > 0 ? int(left) : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // no answer in time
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
    std::string line = said_.substr(0, line_end);
    const bool answered = line_end != std::string::npos;
    End();
    Verdict verdict = Verdict::kNoAnswer;
    std::string rest;
    if (answered) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "gpu")
            verdict = Verdict::kGpu;
        else if (word == "cpu")
            verdict = Verdict::kCpu;
        else if (word == "none")
            verdict = Verdict::kNoRenderer;
    }
    if (verdict == Verdict::kNoAnswer)
        rest = ended ? "it ended without an answer" : "it gave no answer in time";
    *what = rest;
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

} // namespace vx::ddraw
