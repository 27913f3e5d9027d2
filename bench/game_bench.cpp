// The whole game as a player runs it: vexmoor_mg with the default pack,
// Play in the About dialog, a match on a driven clock (40 ms a present;
// --real-clock: the real one, where frames wait for the refresh), a
// number of presents, then Escape. Headless (SDL's dummy video), in a
// private X server (Xvfb) whose screen has the display mode's size, so the
// game's full-screen window covers it, or on a private Wayland compositor
// (weston's headless backend with its own X server, Xwayland), each round
// once started on Wayland and once on the X server, one after the other
// (in turns which goes first).
// Frames are counted from present --from on. Choose the cores with
// taskset: the game and the servers inherit them.
//
// vx_bench_game [--presents N] [--from N] [--size WxH] [--x11 | --weston]
//               [--real-clock] [--runs R] [--seed S] [--png PATH]
//               [--program PATH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/weston_server.h"
#include "tests/support/xvfb_server.h"

namespace {

struct Options {
    int presents = 600;
    int from = 11; // the first present counted (1 is the loading picture)
    int width = 800, height = 600;
    bool x11 = false, weston = false, real_clock = false;
    int runs = 3;
    long seed = -1;  // the match's seed; none: the clock's
    std::string png;
    std::string program = VX_GAME_PROGRAM;
};

struct Present {
    long long end, draw, present;
};

struct Result {
    bool ok = false;
    double fps_median = 0, fps_p10 = 0;
    // Bad frames: the 99th percentile, the slowest, and isolated stalls.
    double p99_ms = 0, slowest_ms = 0, stalls = 0, slowest_per_median = 0;
    double frame_ms = 0, draw_ms = 0, present_ms = 0, other_ms = 0;
    double to_dialog_end = 0, play_to_loading = 0, to_first_frame = 0;
    double peak_mb = 0;
    std::string said; // the game's line on how its frames reach the screen
};

// Where the game shows its frames: SDL's dummy video, an X display, or a
// Wayland compositor.
struct Where {
    std::string display;                 // DISPLAY, for the X server
    std::string wayland, runtime_dir;    // WAYLAND_DISPLAY and its XDG_RUNTIME_DIR
    const char *driver = "dummy";        // SDL_VIDEODRIVER
};

long long NowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Where the p-th of n sorted values is (the nearest rank; of two, the upper).
size_t PercentileIndex(size_t n, double p) { return std::min(size_t(p * double(n - 1) + 0.5), n - 1); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[PercentileIndex(v.size(), p)];
}

// Frames over three times the median of their 20 neighbours (the nearest
// 20 at the ends) and more than 5 ms over it: a stall the player feels,
// not a slow stretch of the match.
int IsolatedStalls(const std::vector<double> &frames)
{
    constexpr size_t kNeighbours = 20;
    if (frames.size() <= kNeighbours)
        return 0;
    int stalls = 0;
    std::vector<double> around;
    for (size_t i = 0; i < frames.size(); ++i) {
        size_t from = i >= kNeighbours / 2 ? i - kNeighbours / 2 : 0;
        from = std::min(from, frames.size() - 1 - kNeighbours);
        around.clear();
        for (size_t j = from; j <= from + kNeighbours; ++j)
            if (j != i)
                around.push_back(frames[j]);
        const double median = Percentile(around, 0.5);
        stalls += frames[i] > 3.0 * median && frames[i] > median + 5.0;
    }
    return stalls;
}

bool CopyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out;
}

Result RunOnce(const Options &o, const Where &where)
{
    Result r;
    char pattern[] = "/tmp/vx_bench_game_XXXXXX";
    if (!mkdtemp(pattern))
        return r;
    const std::string dir = pattern;
    if (!CopyFile(VX_DEFAULT_PACK, dir + "/kelvara.pak")) {
        fprintf(stderr, "no default pack at %s\n", VX_DEFAULT_PACK);
        return r;
    }
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::string script = (o.seed >= 0 ? "seed=" + std::to_string(o.seed) + ";" : std::string()) +
                         (o.real_clock ? "" : "clock=40;") + "desktop=" + size + ";timing=" + dir +
                         "/timing.txt;key@" + std::to_string(o.presents + 1) + "=27";
    if (!o.png.empty())
        script += ";png@" + std::to_string(o.presents) + "=" + o.png;
    std::vector<std::string> env = {
        "VEXMOOR_WINDIR=" + dir,          "HOME=" + dir,          "TMPDIR=" + dir,
        "SDL_AUDIODRIVER=dummy",          "ALSOFT_DRIVERS=null",  "VX_TEST_DIALOG_CLICKS=1008",
        "VX_TEST_SCRIPT=" + script,
    };
    env.push_back(std::string("SDL_VIDEODRIVER=") + where.driver);
    env.push_back(where.display.empty() ? "QT_QPA_PLATFORM=offscreen" : "QT_QPA_PLATFORM=xcb");
    if (!where.display.empty())
        env.push_back("DISPLAY=" + where.display);
    if (!where.wayland.empty()) {
        env.push_back("WAYLAND_DISPLAY=" + where.wayland);
        env.push_back("XDG_RUNTIME_DIR=" + where.runtime_dir);
    }
    for (const char *keep : {"PATH", "XDG_RUNTIME_DIR", "VX_SIMD", "VX_PRESENT", "LD_LIBRARY_PATH"})
        if (const char *value = getenv(keep); value && (where.wayland.empty() || strcmp(keep, "XDG_RUNTIME_DIR") != 0))
            env.push_back(std::string(keep) + "=" + value);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = o.program;
    char *argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    const long long spawned_at = NowMicros();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        fprintf(stderr, "could not start %s: %s\n", program.c_str(), strerror(spawned));
        return r;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.peak_mb = double(usage.ru_maxrss) / 1024.0;

    long long play = 0;
    std::vector<Present> presents;
    std::ifstream in(dir + "/timing.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "play") {
            words >> play;
        } else if (what == "present") {
            int n;
            Present p{};
            words >> n >> p.end >> p.draw >> p.present;
            presents.push_back(p);
        }
    }
    std::ifstream errors(dir + "/stderr.txt");
    for (std::string line; std::getline(errors, line);)
        if (line.rfind("present:", 0) == 0)
            r.said = line;
    std::system(("rm -rf '" + dir + "'").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || presents.size() < size_t(o.from) + 2) {
        fprintf(stderr, "the game ended with status %d after %zu presents\n", status, presents.size());
        return r;
    }
    // Present 1 is the loading picture, present 2 the match's first frame;
    // by default the first ten match frames are left out as warm-up.
    const size_t first = size_t(o.from), last = presents.size() - 1;
    std::vector<double> frames;
    for (size_t i = first + 1; i <= last; ++i)
        frames.push_back(double(presents[i].end - presents[i - 1].end) / 1000.0);
    const double n = double(last - first);
    const double span = double(presents[last].end - presents[first].end) / 1000.0;
    r.frame_ms = span / n;
    r.draw_ms = double(presents[last].draw - presents[first].draw) / 1000.0 / n;
    r.present_ms = double(presents[last].present - presents[first].present) / 1000.0 / n;
    r.other_ms = r.frame_ms - r.draw_ms - r.present_ms;
    r.fps_median = 1000.0 / Percentile(frames, 0.5);
    r.fps_p10 = 1000.0 / Percentile(frames, 0.9);
    r.p99_ms = Percentile(frames, 0.99);
    r.slowest_ms = *std::max_element(frames.begin(), frames.end());
    r.slowest_per_median = r.slowest_ms / Percentile(frames, 0.5);
    r.stalls = IsolatedStalls(frames);
    r.to_dialog_end = double(play - spawned_at) / 1e6;
    r.play_to_loading = double(presents[0].end - play) / 1e6;
    r.to_first_frame = double(presents[1].end - spawned_at) / 1e6;
    r.ok = true;
    return r;
}

void Print(const char *label, const Result &r)
{
    const double f = r.frame_ms > 0 ? 100.0 / r.frame_ms : 0;
    printf("%-7s %7.1f %7.1f  %6.2f %6.2f %5.1fx %4.0f   %6.2f  %5.2f %3.0f%%  %5.2f %3.0f%%  %5.2f %3.0f%%   %5.2f  "
           "%5.2f  %5.2f   %6.1f\n",
           label, r.fps_median, r.fps_p10, r.p99_ms, r.slowest_ms, r.slowest_per_median, r.stalls, r.frame_ms,
           r.draw_ms, r.draw_ms * f, r.present_ms, r.present_ms * f, r.other_ms, r.other_ms * f, r.to_dialog_end,
           r.play_to_loading, r.to_first_frame, r.peak_mb);
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--presents" && next) {
            o.presents = std::max(20, atoi(argv[++i]));
        } else if (a == "--size" && next && sscanf(next, "%dx%d", &o.width, &o.height) == 2) {
            ++i;
        } else if (a == "--from" && next) {
            o.from = std::max(1, atoi(argv[++i]));
        } else if (a == "--x11") {
            o.x11 = true;
        } else if (a == "--weston") {
            o.weston = true;
        } else if (a == "--real-clock") {
            o.real_clock = true;
        } else if (a == "--runs" && next) {
            o.runs = std::max(1, atoi(argv[++i]));
        } else if (a == "--seed" && next) {
            o.seed = std::max(0L, atol(argv[++i]));
        } else if (a == "--png" && next) {
            o.png = argv[++i];
        } else if (a == "--program" && next) {
            o.program = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: %s [--presents N] [--from N] [--size WxH] [--x11 | --weston] [--real-clock] [--runs R] "
                    "[--seed S] [--png PATH] [--program PATH]\n",
                    argv[0]);
            return 2;
        }
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    o.from = std::min(o.from, o.presents - 2);
    printf("vexmoor_mg %dx%d, %s, %s clock, presents %d to %d, %d cores, load %.2f\n", o.width, o.height,
           o.weston ? "full screen on weston (Wayland, then its Xwayland)"
           : o.x11  ? "full screen in Xvfb"
                    : "headless (dummy video)",
           o.real_clock ? "real" : "driven", o.from, o.presents, CPU_COUNT(&cpus), load[0]);

    std::vector<Where> wheres(1);
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<WestonServer> weston;
    if (o.x11) {
        xvfb = std::make_unique<XvfbServer>(o.width, o.height);
        if (xvfb->Display().empty()) {
            fprintf(stderr, "no X server: %s\n", xvfb->Why().c_str());
            return 1;
        }
        wheres[0].display = xvfb->Display();
        wheres[0].driver = "x11";
    } else if (o.weston) {
        weston = std::make_unique<WestonServer>(true, o.width, o.height);
        if (weston->Socket().empty()) {
            fprintf(stderr, "no Wayland compositor: %s\n", weston->Why().c_str());
            return 1;
        }
        wheres.assign(2, Where{weston->XDisplay(), weston->Socket(), weston->RuntimeDir(), "wayland"});
        wheres[1].driver = "x11";
    }
    printf("run      fps med fps p10 p99 ms max ms max/med stalls  frame  draw ms/%%     present     other       "
           "dialog play>load start>1st  peak MB\n");
    std::vector<std::vector<Result>> results(wheres.size());
    // On weston the two starts take turns at going first, so neither
    // always meets the same moment of a loaded machine.
    for (int run = 0; run < o.runs; ++run)
        for (size_t turn = 0; turn < wheres.size(); ++turn) {
            const size_t w = run % 2 ? wheres.size() - 1 - turn : turn;
            Result r = RunOnce(o, wheres[w]);
            if (!r.ok)
                return 1;
            std::string label = std::to_string(run + 1);
            if (o.weston)
                label += std::string(" ") + (w == 0 ? "wl" : "x");
            Print(label.c_str(), r);
            printf("        %s\n", r.said.c_str());
            results[w].push_back(r);
        }
    // The median row is one run's whole row, the run of the median frame
    // rate (of two, the faster, as Percentile takes it): its columns are
    // figures of one run, never of several.
    for (size_t w = 0; w < wheres.size(); ++w) {
        std::vector<Result> by_fps = results[w];
        std::stable_sort(by_fps.begin(), by_fps.end(),
                         [](const Result &a, const Result &b) { return a.fps_median < b.fps_median; });
        Print(o.weston ? (w == 0 ? "med wl" : "med x") : "median", by_fps[PercentileIndex(by_fps.size(), 0.5)]);
    }
    return 0;
}
