// The loading screen, the generic model textures and the picture writer.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "canvas.h"
#include "pictures.h"

// The game picks the decoder by the texts in the name, in this order.
static int FormatOfName(const std::string &name)
{
    // Matching ignores case and finds each extension anywhere in the name, not only at its end.
    // The first test that matches wins, so "earthcloudmap.jpg1" and "x.png.jpg" both give 2, and a
    // name with none of these texts gives 0.
    std::string upper;
    for (char ch : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.find(".JPG") != std::string::npos || upper.find(".JPEG") != std::string::npos)
        return 2;
    if (upper.find(".GIF") != std::string::npos)
        return 1;
    if (upper.find(".PNG") != std::string::npos)
        return 3;
    if (upper.find(".TGA") != std::string::npos)
        return 6;
    return 0; // the system's own loader reads BMP
}

void Emit(PictureSink &sink, const std::string &name, const Canvas &c)
{
    if (!c.Save(sink.dir + "/" + name, FormatOfName(name))) {
        std::fprintf(stderr, "vx_make_assets: cannot write %s/%s\n", sink.dir.c_str(), name.c_str());
        sink.failed = true;
        return;
    }
    sink.written.push_back(name);
    if (sink.png_copies) {
        // mkdir's result is not checked, so an existing png directory does not stop the copy. The
        // copy's name gets ".png" appended, so loading.jpg becomes png/loading.jpg.png, and 3 is
        // the format FormatOfName gives such names.
        mkdir((sink.dir + "/png").c_str(), 0755);
        c.Save(sink.dir + "/png/" + name + ".png", 3);
    }
}

void PaintLoadingPicture(PictureSink &sink)
{
    // 800 x 600: the menu pages blit exactly that rectangle of it.
    const int w = 800, h = 600;
    Canvas c(w, h);
    // A fixed seed makes the scattered stars the same on every run.
    uint32_t state = 4711;
    // Planet limb low on the screen, lit from the upper right.
    const float pcx = 400.0f, pcy = 1500.0f, pr = 1050.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x - pcx, dy = y - pcy;
            const float d = std::sqrt(dx * dx + dy * dy);
            Rgb col{0.0f, 0.0f, 0.0f};
            if (d < pr) {
                const float nx = dx / pr, ny = dy / pr;
                // nx, ny and nz form the sphere's unit normal at the pixel, and light is its dot
                // product with a fixed direction. Screen y grows downward, so the -0.55 weight on
                // ny lights the upper side.
                const float nz = std::sqrt(std::fmax(0.0f, 1.0f - nx * nx - ny * ny));
                const float light = Clamp01(nx * 0.45f - ny * 0.55f + nz * 0.55f);
                const float land = Fbm3(nx * 6.0f, ny * 6.0f, nz * 6.0f, 6, 11);
                const float cloud = SmoothStep(0.5f, 0.72f, Fbm3(nx * 9.0f, ny * 14.0f, nz * 9.0f, 5, 303));
                Rgb surface = land > 0.53f ? Mix(Rgb{0.16f, 0.3f, 0.1f}, Rgb{0.5f, 0.44f, 0.3f}, SmoothStep(0.53f, 0.7f, land))
                                           : Rgb{0.03f, 0.1f, 0.28f};
                surface = Mix(surface, Rgb{0.95f, 0.95f, 1.0f}, cloud);
                // Unlit parts keep 8% of their surface colour.
                col = surface * (0.08f + 0.92f * light);
            }
            // Atmosphere glow along the limb.
            const float rim = std::exp(-std::fabs(d - pr) / 14.0f) * Clamp01(0.4f + (x - pcx) / 900.0f);
            // The rim term is 1 on the limb and falls to 1/e 14 px to either side. Its horizontal
            // factor clamps to 0 at the left edge (0.4 - 400/900 < 0) and reaches about 0.84 at
            // the right, so the glow brightens toward the lit side.
            col = col + Rgb{0.3f, 0.55f, 1.0f} * (rim * 0.8f);
            c.At(x, y) = col;
        }
    // Any of the 700 candidate stars that lands on the disc or within 8 px outside it is dropped.
    // Cubing the random value keeps most stars near the 0.25 floor, with few bright ones.
    for (int i = 0; i < 700; ++i) {
        const int x = static_cast<int>(Rand01(state) * w), y = static_cast<int>(Rand01(state) * h);
        const float dx = x - pcx, dy = y - pcy;
        if (std::sqrt(dx * dx + dy * dy) < pr + 8.0f)
            continue;
        const float b = 0.25f + 0.75f * std::pow(Rand01(state), 3.0f);
        c.Add(x, y, Rgb{b, b, b * 1.05f});
    }
    // Title with a soft glow behind it.
    const std::string title = "VEXMOOR";
    const int scale = 12;
    const int tx = (w - Canvas::TextWidth(title, scale)) / 2, ty = 150;
    // The title is drawn into a separate black mask first, so its coverage can be blurred for the
    // glow and then used to paint the letters over it.
    Canvas mask(w, h);
    mask.Text(tx, ty, title, scale, Rgb{1, 1, 1});
    // The loops cover the text box, taken as 7 * scale rows high, plus a 30 px margin on every
    // side.
    for (int y = ty - 30; y < ty + 7 * scale + 30; ++y)
        for (int x = tx - 30; x < tx + Canvas::TextWidth(title, scale) + 30; ++x) {
            float glow = 0.0f;
            // j and k each take the seven offsets -12, -8, ..., 12, so 49 mask samples are summed,
            // and dividing by 49 gives their mean.
            for (int k = -12; k <= 12; k += 4)
                for (int j = -12; j <= 12; j += 4) {
                    const int sx = x + j, sy = y + k;
                    if (sx >= 0 && sy >= 0 && sx < w && sy < h)
                        glow += mask.At(sx, sy).r;
                }
            c.Add(x, y, Rgb{0.15f, 0.3f, 0.7f} * (glow / 49.0f));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.At(x, y).r > 0) {
                // Shade falls linearly from 1.0 on the title's top row to 0.75 at ty + 7 * scale,
                // e.g. 0.875 halfway down.
                const float shade = 0.75f + 0.25f * (1.0f - (y - ty) / (7.0f * scale));
                c.At(x, y) = Rgb{0.85f, 0.92f, 1.0f} * shade;
            }
    const std::string sub = "LOADING...";
    // The subtitle sits 40 px below the title box and is centred the same way, at scale 3.
    c.Text((w - Canvas::TextWidth(sub, 3)) / 2, ty + 7 * scale + 40, sub, 3, Rgb{0.6f, 0.75f, 0.95f});
    Emit(sink, "loading.jpg", c);
}

void PaintModelTexture(PictureSink &sink, const std::string &name)
{
    std::string lower;
    for (char ch : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The seed is a base-131 hash of the lowercased name, so names that differ only in case get
    // the same texture.
    uint32_t seed = 17;
    for (char ch : lower)
        seed = seed * 131u + static_cast<unsigned char>(ch);
    // Atmosphere names take precedence over every other keyword. Each row of the strip is alike
    // because the value depends on x only.
    if (lower.find("athmo") != std::string::npos || lower.find("atmos") != std::string::npos) {
        // The halo ring: u runs from inside the planet's rim (0) outward (1);
        // the rim itself lies near u = 0.17. Drawn added, so black is clear.
        Canvas halo(128, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 128; ++x) {
                const float u = (x + 0.5f) / 128.0f;
                const float d = u - 0.17f;
                // Inside the rim the value is a narrow Gaussian. Outside it, the value decays
                // exponentially, and the (1 - u) factor brings it to 0 at u = 1. For x = 21, u =
                // 0.168, so d is about -0.002 and v is nearly 1.
                const float v = d < 0 ? std::exp(-d * d / 0.004f) : std::exp(-d * 4.5f) * (1.0f - u);
                halo.At(x, y) = Mix(Rgb{0.2f, 0.4f, 1.0f}, Rgb{0.75f, 0.9f, 1.0f}, Clamp01(v * v)) * Clamp01(v);
            }
        Emit(sink, name, halo);
        return;
    }
    const int n = 256;
    Canvas c(n, n);
    // The flags are tested in the order rock, glass, glow. A name matching several takes the
    // first, and one matching none becomes hull plating.
    const bool rock = lower.find("rock") != std::string::npos || lower.find("aster") != std::string::npos;
    const bool glass = lower.find("glass") != std::string::npos || lower.find("cockpit") != std::string::npos ||
                       lower.find("window") != std::string::npos || lower.find("canopy") != std::string::npos;
    const bool glow = lower.find("engine") != std::string::npos || lower.find("exhaust") != std::string::npos ||
                      lower.find("nozzle") != std::string::npos;
    const bool red = lower.find("red") != std::string::npos;
    const bool blue = lower.find("blue") != std::string::npos;
    uint32_t state = seed;
    // The random tint draws from state only when the name contains neither "red" nor "blue"; only
    // the hull branch uses the tint.
    const Rgb tint = red ? Rgb{0.62f, 0.26f, 0.22f}
                         : blue ? Rgb{0.25f, 0.35f, 0.6f}
                                : Rgb{0.5f + 0.1f * Rand01(state), 0.52f + 0.08f * Rand01(state), 0.55f + 0.05f * Rand01(state)};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Tileable in both directions: sample noise on a torus.
            const float u = x * 2.0f * 3.14159265f / n, v = y * 2.0f * 3.14159265f / n;
            // Mapping x and y to angles on two circles makes column 256 coincide with column 0,
            // and likewise for rows, so the noise wraps without a seam.
            const float nx = std::cos(u) * 1.5f, ny = std::sin(u) * 1.5f, nz = std::cos(v) * 1.5f, nw = std::sin(v) * 1.5f;
            const float grain = Fbm3(nx + nw * 0.7f, ny + nz * 0.3f, nz + nw, 5, seed);
            Rgb col;
            if (rock) {
                const float craters = SmoothStep(0.62f, 0.7f, Fbm3(nx * 2.0f, ny * 2.0f, nz * 2.0f + nw, 4, seed + 5));
                col = Mix(Rgb{0.36f, 0.32f, 0.28f}, Rgb{0.55f, 0.5f, 0.44f}, grain) * (1.0f - 0.35f * craters);
            } else if (glass) {
                col = Mix(Rgb{0.05f, 0.1f, 0.2f}, Rgb{0.3f, 0.45f, 0.6f}, Clamp01(1.0f - y / float(n) + 0.3f * grain));
            } else if (glow) {
                // r is the distance from the centre in half widths. The hot colour holds out to r
                // = 0.2 and gives way to grey by r = 0.7.
                const float r = std::hypot(x - n / 2.0f, y - n / 2.0f) / (n / 2.0f);
                col = Mix(Rgb{1.0f, 0.8f, 0.5f}, Rgb{0.2f, 0.2f, 0.22f}, SmoothStep(0.2f, 0.7f, r)) * (0.8f + 0.3f * grain);
            } else {
                // Hull plating: panels with seams, rivets and grime.
                col = tint * (0.75f + 0.45f * grain);
                const int px = x % 64, py = y % 32;
                const int row = y / 32;
                // Odd panel rows are shifted by half a panel, giving a brick layout. 256 is a
                // multiple of 64 and holds an even number of 32-px rows, so this layout also
                // tiles.
                const int sx = (x + (row % 2) * 32) % 64;
                // Row 0 and shifted column 0 of each panel form the dark seam; the line just after
                // the seam is brightened as a highlight.
                if (py == 0 || sx == 0)
                    col = col * 0.45f;
                else if (py == 1 || sx == 1)
                    col = col * 1.2f;
                // Four rivets per 64 x 32 cell, 4 px in from each corner, placed by the unshifted
                // column px.
                if ((px == 4 || px == 60) && (py == 4 || py == 28))
                    col = col * 0.6f;
            }
            c.At(x, y) = col;
        }
    Emit(sink, name, c);
}
