// Frame times of the reference scene on both Direct3D devices at three
// sizes with each span kernel the processor runs, then of an explosion's
// additive sprites at 800x600 with the chosen one.
// Usage: vx_bench_d3d [--frames N] [--png file.png] [--only rgb|hal] [--size WxH]
//                     [--scene reference|explosion] [--explosion-png file.png]
// (run under taskset to choose the cores; the hardware device uses as many
// threads as the process may run on, up to 8). With VX_SIMD set, only the
// kernel it names is timed.
#include <sched.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/d3d_explosion_scene.h"
#include "bench/d3d_png.h"
#include "bench/d3d_reference_scene.h"
#include "platform/d3d/room_memory.h"
#include "platform/d3d/span.h"


int main(int argc, char **argv)
{
    vxd3d::SetHeapPolicy();  // the devices are timed with the game's heap
    int frames = 60;
    const char *png = nullptr;
    const char *only = nullptr;
    const char *scene_name = nullptr;
    const char *explosion_png = nullptr;
    int only_w = 0, only_h = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--explosion-png") && i + 1 < argc)
            explosion_png = argv[++i];
        else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc)
            scene_name = argv[++i];
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &only_w, &only_h);
    }
    if (frames < 1)
        frames = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    std::printf("cores usable: %d\n", CPU_COUNT(&set));
    const vxd3d::SpanKernel chosen = vxd3d::ChosenSpanKernel();
    std::printf("span kernel chosen: %s\n", vxd3d::SpanKernelName(chosen));
    double gather_ns, loads_ns;
    if (vxd3d::TrialSpanFetches(gather_ns, loads_ns))
        std::printf("AVX2 fetch trial (once more): gather %.1f us, loads %.1f us\n", gather_ns / 1000, loads_ns / 1000);
    std::vector<vxd3d::SpanKernel> kernels;
    if (std::getenv("VX_SIMD")) {
        kernels.push_back(chosen);
    } else {
        for (auto k : {vxd3d::SpanKernel::Avx2Gather, vxd3d::SpanKernel::Avx2Loads, vxd3d::SpanKernel::Avx512})
            if (vxd3d::SpanKernelRuns(k))
                kernels.push_back(k);
        if (kernels.empty())
            kernels.push_back(chosen);
    }
    // The median frame, its fps, the fastest frame (the least disturbed by
    // other work on a shared machine) and the median frame's processor time.
    std::printf("%-14s %-14s %-10s %10s %10s %10s %10s\n", "device", "kernel", "size", "ms/frame", "fps", "min ms",
                "cpu ms");
    struct Size {
        int w, h;
    } sizes[] = {{800, 600}, {1024, 768}, {1920, 1080}};
    struct Dev {
        const char *name;
        const GUID *guid;
    } devs[] = {{"RGB Emulation", &IID_IDirect3DRGBDevice}, {"Direct3D HAL", &IID_IDirect3DHALDevice}};
    // Three frames to warm up, then the timed ones.
    auto time_frames = [&](auto &scene, const char *name, const Size &s) {
        for (int i = 0; i < 3; ++i)
            scene.Frame();
        std::vector<double> times, cpu;
        for (int i = 0; i < frames; ++i) {
            const double c0 = CpuMs();
            auto t0 = std::chrono::steady_clock::now();
            scene.Frame();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            cpu.push_back(CpuMs() - c0);
        }
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        double ms = times[times.size() / 2];
        std::printf("%-14s %-14s %4dx%-5d %10.2f %10.1f %10.2f %10.2f\n", name,
                    vxd3d::SpanKernelName(vxd3d::CurrentSpanKernel()), s.w, s.h, ms, 1000.0 / ms, times.front(),
                    cpu[cpu.size() / 2]);
    };
    const bool reference = !scene_name || !std::strcmp(scene_name, "reference");
    const bool explosion = !scene_name || !std::strcmp(scene_name, "explosion");
    for (const Dev &d : devs) {
        if (only && std::strcmp(only, d.guid == &IID_IDirect3DHALDevice ? "hal" : "rgb"))
            continue;
        for (const Size &s : sizes) {
            if (!reference || (only_w && (s.w != only_w || s.h != only_h)))
                continue;
            for (vxd3d::SpanKernel k : kernels) {
                vxd3d::UseSpanKernel(k);
                vxbench::ReferenceScene scene(s.w, s.h, *d.guid);
                if (!scene.ok()) {
                    std::printf("%-14s %4dx%-5d could not create the device\n", d.name, s.w, s.h);
                    continue;
                }
                time_frames(scene, d.name, s);
                if (png && s.w == 800 && d.guid == &IID_IDirect3DRGBDevice && k == kernels.front())
                    vxbench::WritePng(png, scene.Pixels(), s.w, s.h);
            }
        }
    }
    // The burst at the game's size, on the hardware device the game picks.
    vxd3d::UseSpanKernel(chosen);
    if (explosion && (!only || !std::strcmp(only, "hal"))) {
        const Size s{800, 600};
        vxbench::ExplosionScene scene(s.w, s.h, IID_IDirect3DHALDevice);
        if (!scene.ok())
            std::printf("%-14s %4dx%-5d could not create the device\n", "explosion", s.w, s.h);
        else
            time_frames(scene, "explosion", s);
        if (scene.ok() && explosion_png)
            vxbench::WritePng(explosion_png, scene.Pixels(), s.w, s.h);
    }
    return 0;
}
