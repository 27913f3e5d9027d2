// The judge of the way to the screen, run in a process of its own
// (vx_present_probe, beside the program that runs it): it makes SDL's
// renderer and says whether it draws on a GPU, so that the game itself
// loads no OpenGL driver, threads or shader cache unless it will use the
// renderer.
#pragma once

#include <string>
#include <sys/types.h>

#include "ddraw/present_path.h"

namespace vx::ddraw {

// How long the game waits for the judge's answer. It takes 0.1-0.2 s on a
// quiet machine and seconds on a loaded one; only a stuck one takes this
// long.
constexpr int kJudgeWaitMs = 10000;

class RendererJudge {
public:
    RendererJudge() = default;
    ~RendererJudge() { End(); }
    RendererJudge(const RendererJudge &) = delete;
    RendererJudge &operator=(const RendererJudge &) = delete;

    // Starts the judge on SDL's video driver `video_driver` ("x11",
    // "wayland"); false where its program is not beside this one, may be
    // changed by another user, or cannot be started.
    bool Start(const char *video_driver);
    bool Running() const { return pid_ > 0; }
    // Waits up to `timeout_ms` for the verdict, and ends the judge; `what`
    // names the renderer, or why there is none or no answer.
    Verdict Await(int timeout_ms, std::string *what);
    // Ends the judge, answered or not, and waits for its end.
    void End();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string said_;
};

// The renderer of the video SDL runs judged at once: by the judge in its
// own process, or where that cannot be started, here.
Verdict JudgeRendererNow(std::string *what);

} // namespace vx::ddraw
