// The judge of the way to the screen, run in a process of its own
// (vx_present_probe, beside the game program): it makes SDL's renderer and
// says whether it draws on a GPU, so that the game itself loads no OpenGL
// driver, threads or shader cache unless it will use the renderer.
#pragma once

#include <string>
#include <sys/types.h>

namespace vx::ddraw {

class RendererJudge {
public:
    enum class Verdict { kGpu, kCpu, kNoRenderer, kNoAnswer };

    RendererJudge() = default;
    ~RendererJudge() { End(); }
    RendererJudge(const RendererJudge &) = delete;
    RendererJudge &operator=(const RendererJudge &) = delete;

    // Starts the judge; false where its program cannot be found or started.
    bool Start();
    bool Running() const { return pid_ > 0; }
    // Waits up to `timeout_ms` for the verdict, and ends the judge; `what`
    // names the renderer, or why there is none.
    Verdict Await(int timeout_ms, std::string *what);
    // Stops a judge whose answer is no longer wanted.
    void End();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string said_;
};

} // namespace vx::ddraw
