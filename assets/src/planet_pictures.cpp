// The planet's surface map, its cloud layer (colour and alpha companion)
// and the sky backdrop drawn on the planet model round the camera. Maps are
// equirectangular, sampled from 3D noise on the sphere so that they have no
// seam and no pinched poles.
#include <cmath>

#include "canvas.h"
#include "pictures.h"

namespace {

const float pi = 3.14159265f;

struct SpherePoint {
    float x, y, z, lat;
};

SpherePoint OnSphere(int px, int py, int w, int h)
{
    const float lon = (px + 0.5f) / w * 2.0f * pi;
    const float lat = pi / 2.0f - (py + 0.5f) / h * pi;
    return {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon), lat};
}

Rgb SurfaceColor(const SpherePoint &p)
{
    const float k = 1.8f;
    // Warp the coordinates a little for less blobby continents.
    const float wx = Fbm3(p.x * 2.0f + 5.1f, p.y * 2.0f, p.z * 2.0f, 3, 77) - 0.5f;
    const float wz = Fbm3(p.x * 2.0f, p.y * 2.0f + 3.7f, p.z * 2.0f, 3, 78) - 0.5f;
    const float height = Fbm3(p.x * k + wx, p.y * k, p.z * k + wz, 7, 11);
    const float sea_level = 0.53f;
    const float lat = std::fabs(p.lat) / (pi / 2.0f);
    const float detail = Fbm3(p.x * 14.0f, p.y * 14.0f, p.z * 14.0f, 3, 19);
    Rgb c;
    if (height < sea_level) {
        const float depth = Clamp01((sea_level - height) / 0.18f);
        c = Mix(Rgb{0.07f, 0.28f, 0.45f}, Rgb{0.02f, 0.07f, 0.22f}, std::sqrt(depth));
    } else {
        const float up = Clamp01((height - sea_level) / 0.2f);
        // Dry belts near the tropics, green elsewhere.
        const float dryness = Clamp01(1.0f - std::fabs(lat - 0.28f) / 0.18f) * 0.8f + (detail - 0.5f) * 0.6f;
        const Rgb green = Mix(Rgb{0.16f, 0.33f, 0.10f}, Rgb{0.10f, 0.24f, 0.08f}, detail);
        const Rgb desert{0.58f, 0.49f, 0.30f};
        c = Mix(green, desert, Clamp01(dryness));
        c = Mix(c, Rgb{0.42f, 0.38f, 0.33f}, SmoothStep(0.55f, 0.95f, up));
        c = Mix(c, Rgb{0.9f, 0.9f, 0.92f}, SmoothStep(0.85f, 1.0f, up));
    }
    // Polar ice.
    const float ice = SmoothStep(0.78f, 0.86f, lat + (detail - 0.5f) * 0.12f);
    c = Mix(c, Rgb{0.88f, 0.91f, 0.95f}, ice);
    return c * (0.9f + 0.2f * detail);
}

float CloudDensity(const SpherePoint &p)
{
    const float k = 3.0f;
    const float swirl = Fbm3(p.x * 1.5f, p.y * 1.5f, p.z * 1.5f, 3, 301) * 2.0f;
    const float d = Fbm3(p.x * k + swirl, p.y * k * 1.6f, p.z * k - swirl, 6, 303);
    // More cloud in the storm belts and near the poles than over the tropics.
    const float band = 0.04f * std::cos(p.lat * 6.0f);
    return SmoothStep(0.47f, 0.72f, d + band);
}

} // namespace

void PaintPlanetPictures(PictureSink &sink)
{
    const int w = 512, h = 256;
    Canvas surface(w, h), clouds(w, h), alpha(w, h), sky(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SpherePoint p = OnSphere(x, y, w, h);
            surface.At(x, y) = SurfaceColor(p);

            const float d = CloudDensity(p);
            clouds.At(x, y) = Mix(Rgb{0.72f, 0.74f, 0.78f}, Rgb{0.98f, 0.98f, 1.0f}, d);
            alpha.At(x, y) = Rgb{d, d, d} * 0.92f;

            // The sky: dim veils of gas in a broad band, mostly dark.
            const float band = std::exp(-std::pow((p.y + 0.3f * p.x) / 0.45f, 2.0f));
            const float gas = Fbm3(p.x * 3.0f, p.y * 3.0f, p.z * 3.0f, 6, 501);
            const float veil = SmoothStep(0.45f, 0.8f, gas) * band;
            const float tint = Fbm3(p.x * 1.3f + 9.0f, p.y * 1.3f, p.z * 1.3f, 3, 507);
            const Rgb hue = Mix(Rgb{0.25f, 0.10f, 0.35f}, Rgb{0.08f, 0.18f, 0.38f}, tint);
            sky.At(x, y) = hue * (veil * 1.8f) + Rgb{0.012f, 0.012f, 0.02f};
        }
    Emit(sink, "earthmap.jpg", surface);
    Emit(sink, "earthcloudmaptrans.jpg", sky);
    Emit(sink, "earthcloudmap.jpg", clouds);
    Emit(sink, "earthcloudmap.jpg1", alpha);
}
