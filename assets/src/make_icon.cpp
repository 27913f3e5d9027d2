// vx_make_icon DIR SIZE...: paints the game's desktop icon, a ringed planet
// lit from the upper left on a clear background, and writes it as
// DIR/vexmoor_mg-SIZE.png for each size (RGBA, for the desktop's menus).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

// Straight colour `c` at coverage `a` over `under`.
Rgba Over(const Rgba &c, float a, const Rgba &under)
{
    const float out = a + under.a * (1.0f - a);
    if (out <= 0.0f)
        return {0, 0, 0, 0};
    auto mix = [&](float top, float bottom) { return (top * a + bottom * under.a * (1.0f - a)) / out; };
    return {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), out};
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Coverage of an edge at signed distance `d` (pixels, inside negative).
float Coverage(float d) { return Clamp01(0.5f - d); }

// The picture at (u, v) in 0..1 (v down), `pixel` one pixel's size in
// those units.
Rgba Paint(float u, float v, float pixel)
{
    const float cx = 0.5f, cy = 0.52f, radius = 0.34f;
    const float tilt = -0.35f; // the ring's slant
    const float cs = std::cos(tilt), sn = std::sin(tilt);
    // Ring coordinates: the ring is a flat ellipse round the centre.
    const float rx = (u - cx) * cs - (v - cy) * sn, ry = (u - cx) * sn + (v - cy) * cs;
    const float ring_r = std::sqrt((rx / 0.48f) * (rx / 0.48f) + (ry / 0.13f) * (ry / 0.13f));
    const float ring_width = 0.16f;
    const float ring_edge = (std::fabs(ring_r - 0.86f) - ring_width / 2) * 0.13f / pixel;
    const Rgba ring_colour{0.95f, 0.80f, 0.55f, 1.0f};
    const float ring_a = Coverage(ring_edge) * (0.55f + 0.45f * std::cos((ring_r - 0.86f) * 40.0f));

    Rgba out{0, 0, 0, 0};
    // The ring's far half lies behind the planet.
    if (ry < 0)
        out = Over(ring_colour, ring_a, out);

    const float dx = u - cx, dy = v - cy;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float planet_a = Coverage((dist - radius) / pixel);
    if (planet_a > 0.0f) {
        const float nx = dx / radius, ny = dy / radius;
        const float nz = std::sqrt(Clamp01(1.0f - nx * nx - ny * ny));
        const float light = Clamp01(-0.55f * nx - 0.45f * ny + 0.70f * nz);
        const float bands = 0.5f + 0.5f * std::sin(ny * 13.0f + nx * 2.5f);
        Rgba c{0.12f + 0.22f * bands, 0.30f + 0.28f * bands, 0.60f + 0.25f * bands, 1.0f};
        const float lit = 0.10f + 0.95f * light;
        // The atmosphere's rim on the lit side.
        const float rim = std::pow(1.0f - nz, 3.0f) * light * 1.6f;
        c = {Clamp01(c.r * lit + 0.30f * rim), Clamp01(c.g * lit + 0.55f * rim), Clamp01(c.b * lit + 0.90f * rim),
             1.0f};
        out = Over(c, planet_a, out);
    }
    if (ry >= 0)
        out = Over(ring_colour, ring_a, out);
    return out;
}

// The rows through libpng, which reports a failure by a long jump back
// here: nothing set after setjmp is read once it returns again.
bool WriteRows(png_structp png, png_infop info, FILE *file, int size, const std::vector<png_byte> &pixels)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, &pixels[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, info);
    return true;
}

bool WritePng(const std::string &path, int size)
{
    std::vector<png_byte> pixels(static_cast<size_t>(size) * size * 4);
    // Four samples a pixel each way smooth the edges further.
    const int samples = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const float u = (x + (sx + 0.5f) / samples) / size, v = (y + (sy + 0.5f) / samples) / size;
                    const Rgba c = Paint(u, v, 1.0f / size);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            png_byte *p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            auto byte = [](float v) { return static_cast<png_byte>(std::lround(Clamp01(v) * 255.0f)); };
            p[0] = byte(a > 0 ? r / a : 0);
            p[1] = byte(a > 0 ? g / a : 0);
            p[2] = byte(a > 0 ? b / a : 0);
            p[3] = byte(a / (samples * samples));
        }

    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = png && info && WriteRows(png, info, file, size, pixels);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vx_make_icon DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const std::string path = std::string(argv[1]) + "/vexmoor_mg-" + std::to_string(size) + ".png";
        if (size < 16 || size > 1024 || !WritePng(path, size)) {
            std::fprintf(stderr, "vx_make_icon: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
