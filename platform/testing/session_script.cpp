/*
 * Reads a semicolon-separated script from VX_TEST_SCRIPT in Start, then drives the run from the
 * present hook. Each successful present numbers a frame, may report its mean colour and timing,
 * advances the fake clock, and fires the steps set for that frame: surface loss, a key press, a
 * picture or a stop. Lost presents count down an active loss. Finish closes the report and writes
 * the timing file, so it must come after the last present.
 */
#include "testing/session_script.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/clock.h"
#include "platform/testing/display.h"
#include "platform/testing/input.h"
#include "platform/testing/rand.h"
#include "platform/user.h"
#include "testing/frame_timing.h"

namespace vx::testing::session {
namespace {

struct Step {
    enum Kind { kLose, kKey, kPng, kStop } kind;
    int frame;
    // For a key step this field holds the key code instead.
    int count;        // lose: how many lost presents
    std::string path; // png
};

// Set only when the script variable is non-empty; every hook returns at once otherwise.
bool active = false;
std::string report_path;
DWORD clock_step = 0;
std::vector<Step> steps;
// Counts only presents that succeeded, numbered from 1; step frames are matched against this
// number.
int presented = 0;
int lost_presents_left = 0;

// The draw and present fields are running totals at that present, so one frame's share is the
// difference from the previous entry.
struct PresentTime {
    int64_t end, draw, present;
};
std::string timing_path;
int64_t start_time = 0, play_time = 0;
std::vector<PresentTime> present_times;

// Open for the whole run, so that a report line costs no allocation; each
// line is flushed for whoever reads the report while the program runs.
FILE *report_file = nullptr;

void Report(const std::string &line)
{
    if (report_path.empty())
        return;
    // Opened lazily in append mode, so earlier lines in the file are kept; if opening fails, it is
    // tried again on the next line.
    if (!report_file)
        report_file = fopen(report_path.c_str(), "a");
    if (report_file) {
        fprintf(report_file, "%s\n", line.c_str());
        fflush(report_file);
    }
}

std::string MeanColour()
{
    uint32_t mean = 0;
    GetPresentedFrameMean(&mean);
    char text[8];
    // Masked to 24 bits for six hex digits plus the terminator, e.g. a mean of 0x00FF8040 gives
    // "FF8040".
    snprintf(text, sizeof text, "%06X", unsigned(mean & 0xFFFFFF));
    return text;
}

// Keeps the frames while the next present, the `frame`-th, is to be
// written as a picture.
bool keeping_for_picture = false;
void KeepForPictureOf(int frame)
{
    bool wanted = false;
    // Any png step at this frame is enough, even if several share it.
    for (const Step &step : steps)
        wanted = wanted || (step.kind == Step::kPng && step.frame == frame);
    // KeepPresentedFrames is called only when the wish changes.
    if (wanted != keeping_for_picture)
        KeepPresentedFrames(wanted);
    keeping_for_picture = wanted;
}

void Parse(const std::string &script)
{
    size_t start = 0;
    // The <= lets the item after the last ';' be read; npos pushes start past the end. "a;b"
    // yields "a" then "b". Unknown or empty items match no prefix and are ignored.
    while (start <= script.size()) {
        size_t end = script.find(';', start);
        std::string item = script.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? script.size() + 1 : end + 1;
        if (item.rfind("report=", 0) == 0) {
            report_path = item.substr(7);
        } else if (item.rfind("clock=", 0) == 0) {
            clock_step = static_cast<DWORD>(strtoul(item.c_str() + 6, nullptr, 10));
        } else if (item.rfind("lose@", 0) == 0) {
            // sscanf leaves these defaults where fields are missing, so "lose@30" means frame 30,
            // one lost present.
            int frame = 0, count = 1;
            sscanf(item.c_str() + 5, "%d:%d", &frame, &count);
            steps.push_back({Step::kLose, frame, count, ""});
        } else if (item.rfind("key@", 0) == 0) {
            int frame = 0, key = 0;
            sscanf(item.c_str() + 4, "%d=%d", &frame, &key);
            steps.push_back({Step::kKey, frame, key, ""});
        } else if (item.rfind("stop@", 0) == 0) {
            steps.push_back({Step::kStop, atoi(item.c_str() + 5), 0, ""});
        } else if (item.rfind("desktop=", 0) == 0) {
            int width = 0, height = 0;
            // Applied at once while parsing, and only when both sizes are positive.
            if (sscanf(item.c_str() + 8, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
                SetDesktopSize(width, height);
        } else if (item.rfind("seed=", 0) == 0) {
            FixRandSeed(static_cast<unsigned>(strtoul(item.c_str() + 5, nullptr, 10)));
        } else if (item.rfind("timing=", 0) == 0) {
            timing_path = item.substr(7);
        } else if (item.rfind("png@", 0) == 0) {
            // "png@5=shot.png" gives frame 5, since atoi stops at '=', and path shot.png; an item
            // without '=' is dropped.
            size_t eq = item.find('=');
            if (eq != std::string::npos)
                steps.push_back({Step::kPng, atoi(item.c_str() + 4), 0, item.substr(eq + 1)});
        }
    }
}

} // namespace

void Start()
{
    const char *script = getenv("VX_TEST_SCRIPT");
    if (!script || !*script)
        return;
    active = true;
    Parse(script);
    if (clock_step)
        SetTickCount(1000);
    // The report's mean colours need every frame kept, a picture only its
    // own; nothing else in a scripted run does.
    if (!report_path.empty())
        KeepPresentedFrames(true);
    // Frame 1 is checked here because OnPresent looks ahead to the next frame only after each
    // present.
    KeepForPictureOf(1);
    if (!timing_path.empty()) {
        start_time = timing::NowMicros();
        present_times.reserve(4096);
        timing::enabled.store(true);
    }
}

void Finish()
{
    if (report_file) {
        fclose(report_file);
        report_file = nullptr;
    }
    if (timing_path.empty())
        return;
    FILE *f = fopen(timing_path.c_str(), "w");
    if (!f)
        return;
    // "start" and "play" come first, then one line per timed present numbered from 1 with its end
    // time and both totals.
    fprintf(f, "start %lld\nplay %lld\n", (long long)start_time, (long long)play_time);
    for (size_t i = 0; i < present_times.size(); ++i)
        fprintf(f, "present %zu %lld %lld %lld\n", i + 1, (long long)present_times[i].end,
                (long long)present_times[i].draw, (long long)present_times[i].present);
    fclose(f);
}

void OnDialogEnded()
{
    // Records when a dialog ended before any present was timed; later dialogs leave it alone.
    if (active && present_times.empty())
        play_time = timing::NowMicros();
}

void OnDirectDrawCreated()
{
    if (active)
        Report("ddraw-create");
}

void OnPresent(bool was_presented)
{
    if (!active)
        return;
    if (!was_presented) {
        Report("present-lost");
        // The count goes down only during a scripted loss. With lose@10:3, the three lost presents
        // after frame 10 end the loss and report loss-end.
        if (lost_presents_left > 0 && --lost_presents_left == 0) {
            EndSurfaceLoss();
            Report("loss-end");
        }
        return;
    }
    ++presented;
    // Timing is recorded before the steps run, so their work counts toward the next present.
    if (timing::enabled.load(std::memory_order_relaxed))
        present_times.push_back(
            {timing::NowMicros(), timing::Total(timing::kDraw), timing::Total(timing::kPresent)});
    if (!report_path.empty())
        Report("present " + std::to_string(presented) + " " + MeanColour());
    if (clock_step)
        AdvanceTickCount(clock_step);
    // Every step set for this frame runs, in script order.
    for (const Step &step : steps) {
        if (step.frame != presented)
            continue;
        switch (step.kind) {
        case Step::kLose:
            // A count of zero or less still loses one present.
            lost_presents_left = step.count > 0 ? step.count : 1;
            BeginSurfaceLoss();
            Report("loss-begin");
            break;
        case Step::kKey:
            InjectKeyDown(GetForegroundWindow(), static_cast<WORD>(step.count));
            InjectKeyUp(GetForegroundWindow(), static_cast<WORD>(step.count));
            Report("key " + std::to_string(step.count));
            break;
        case Step::kPng: WritePresentedFramePng(step.path.c_str()); break;
        // Held still right after this present, however busy the machine,
        // until the test has changed what it wants and continues it.
        case Step::kStop: raise(SIGSTOP); break;
        }
    }
    // Decides whether frames must be kept for the present that comes next.
    KeepForPictureOf(presented + 1);
}

} // namespace vx::testing::session
