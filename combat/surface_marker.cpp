/*
 * Places a named marker on a sphere from latitude and longitude and draws it as a camera-facing
 * icon with an optional name label. The constructor fixes the position and a first facing matrix.
 * CreateLabel later renders the name into a cached texture and builds the label square.
 * UpdateAndDraw runs each frame: it tracks the camera distance across calls to detect the closest
 * approach, then animates scale and brightness while the pop-up lasts. All markers share
 * marker_short_display and marker_color.
 */
#include "combat/surface_marker.h"

#include <cmath>
#include <cstring>

#include "combat/shot_frames.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/display.h"
#include "engine/font_list.h"
#include "engine/matrix_math.h"
#include "engine/surface_cache.h"
#include "engine/texture_surface.h"
#include "platform/d3d.h"
#include "platform/d3dutil.h"

int32_t marker_short_display = 1;
float marker_color[3] = {1.0f, 1.0f, 1.0f};

static const float pi = 3.14159265f;

// The fractional part counts as minutes, so 12.30 gives 12 + 0.30 * 10 / 6 = 12.5 degrees.
float MarkerDegrees(float v)
{
    const float whole = std::floor(v);
    return whole + (v - whole) * 10.0f / 6.0f;
}

SurfaceMarker::SurfaceMarker(int32_t icon, float size, float sphere, float latitude, float longitude,
                             const char *place)
    : icon_texture(icon), longitude_angle(0.0f), latitude_angle(0.0f), popup_start(0), countdown_ms(5000),
      active(0), last_distance(0.0f), previous_distance(0.0f), popup_progress(0.0f), sphere_radius(sphere),
      label_vertices(nullptr), label_texture(-1), name_text(nullptr), label_width(0.0f), label_height(0.0f)
{
    // A null place is copied as an empty name, so name_text is never null after construction.
    const char *text = place ? place : "";
    name_text = new char[std::strlen(text) + 1];
    std::strcpy(name_text, text);
    name = name_text;

    // Longitude is shifted by a quarter turn so that longitude 0 lies on +z. Latitude is measured
    // from the x-z plane, with positive latitude toward +y.
    longitude_angle = MarkerDegrees(longitude) * pi / 180.0f + pi / 2.0f;
    latitude_angle = MarkerDegrees(latitude) * pi / 180.0f;
    position = D3DVECTOR(std::cos(latitude_angle) * sphere * std::cos(longitude_angle),
                         std::sin(latitude_angle) * sphere,
                         std::cos(latitude_angle) * sphere * std::sin(longitude_angle));

    std::memset(&material, 0, sizeof material);
    material.diffuse.a = 1.0f;
    material.ambient.a = 1.0f;
    material.emissive.r = material.emissive.g = material.emissive.b = 1.0f;
    radius = size;

    vertex_count = 4;
    vertices = new D3DVERTEX[4];
    FillFlatSquare(vertices, size);
    // This first facing uses the eye at construction time; UpdateAndDraw replaces world before
    // every draw. facing_matrix stays identity until the first pop-up.
    world = FacingFrame(position, game_world.camera.eye, false);
    D3DUtil_SetIdentityMatrix(facing_matrix);
}

SurfaceMarker::~SurfaceMarker()
{
    name = nullptr;
    delete[] name_text;
    name_text = nullptr;
    delete[] label_vertices;
    label_vertices = nullptr;
}

void SurfaceMarker::CreateLabel()
{
    // Once a label texture is held, later calls return at once. A failed AddBlank leaves
    // label_texture negative, so a later call tries again.
    if (label_texture >= 0)
        return;
    label_texture = texture_cache.IndexOf(name_text);
    // A texture of that name exists already: it is drawn, no square made.
    if (label_texture >= 0)
        return;
    // Sides come from NextPowerOfTwo, which is strictly greater than its input: a 90-pixel name
    // gets 128, and a 64-pixel one also gets 128.
    const int32_t w = NextPowerOfTwo(font_list.GetTextWidth(0, name_text, back_buffer));
    const int32_t h = NextPowerOfTwo(font_list.GetCellHeight(0));
    label_texture = texture_cache.AddBlank(direct_draw, name_text, w, h);
    // Without a texture there is no label to show.
    if (label_texture < 0)
        return;
    // The surface is cleared to colour 0 before the name is drawn from its bottom-left. If no
    // surface comes back, the label square is still built over the blank texture.
    if (LPDIRECTDRAWSURFACE7 surface = texture_cache.GetSurface(label_texture)) {
        DDBLTFX fx;
        std::memset(&fx, 0, sizeof fx);
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0;
        surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        font_list.DrawText(0, 0, 1, FONT_ALIGN_LEFT, FONT_ALIGN_BOTTOM, surface, 0, h, name_text, 0x00FF00);
    }

    delete[] label_vertices;
    label_width = static_cast<float>(w);
    label_height = static_cast<float>(h);
    label_vertices = new D3DVERTEX[vertex_count];
    const float hw = label_width / 2.0f, hh = label_height / 2.0f;
    // The label square is centred at (hh + radius, -radius - hw), so its near edges sit one icon
    // radius from the centre on each axis. A 128x16 label with radius 10 is centred at (18, -74).
    const float cx = hh + radius, cz = -radius - hw;
    const D3DVECTOR n(0.0f, 1.0f, 0.0f);
    label_vertices[0] = D3DVERTEX(D3DVECTOR(cx - hh, 0.0f, cz - hw), n, 1.0f, 1.0f);
    label_vertices[1] = D3DVERTEX(D3DVECTOR(cx - hh, 0.0f, cz + hw), n, 0.0f, 1.0f);
    label_vertices[2] = D3DVERTEX(D3DVECTOR(cx + hh, 0.0f, cz - hw), n, 1.0f, 0.0f);
    label_vertices[3] = D3DVERTEX(D3DVECTOR(cx + hh, 0.0f, cz + hw), n, 0.0f, 0.0f);
}

void SurfaceMarker::UpdateAndDraw(int32_t t, IDirect3DDevice7 *device, D3DMATRIX parent)
{
    // popup_progress reads 0 whenever the marker is not drawn in this call.
    popup_progress = 0.0f;
    // The first call only starts the clock; no distance is recorded until the next call.
    if (last_time == 0) {
        last_time = t;
        return;
    }
    const uint32_t e = TickDifference(t, last_time);
    // countdown_ms falls toward 0 without going negative. Starting at 5000, it blocks any pop-up
    // for the first 5000 ms after the first update.
    if (static_cast<uint32_t>(countdown_ms) > e)
        countdown_ms -= static_cast<int32_t>(e);
    else
        countdown_ms = 0;
    last_time = t;

    D3DVECTOR w = position;
    // The marker is carried through the parent matrix before its distance to the eye is measured.
    TransformPoint(w, position, parent);
    const D3DVECTOR eye = game_world.camera.eye;
    const float dist = Magnitude(eye - w);

    if (active == 1) {
        const uint32_t span = marker_short_display != 0 ? marker_short_ms : marker_long_ms;
        const uint32_t since = TickDifference(t, popup_start);
        if (since > span) {
            active = 0;
        } else {
            // p runs from 0 to 1 over the pop-up. Scale grows linearly to 2.5. Brightness ramps up
            // over the first 10%, holds, then falls from 60% to 0 at the end. For example, p = 0.8
            // gives scale 2.0 and brightness (1 - 0.8) / 0.4 = 0.5.
            const float p = static_cast<float>(since) / static_cast<float>(span);
            popup_progress = p;
            const float s = 2.5f * p;
            const float a = p <= 0.1f ? p / 0.1f : p >= 0.6f ? (1.0f - p) / 0.4f : 1.0f;
            material.emissive.r = a * marker_color[0];
            material.emissive.g = a * marker_color[1];
            material.emissive.b = a * marker_color[2];
            const D3DMATRIX facing = FacingFrame(w, eye, false);
            D3DMATRIX scaling, turn;
            D3DUtil_SetScaleMatrix(scaling, s, s, s);
            D3DUtil_SetRotateYMatrix(turn, longitude_angle);
            world = scaling * turn * facing;
            // The label is drawn with this unscaled, unturned facing frame, so only the icon grows
            // and turns.
            facing_matrix = facing;
            Draw(device);
        }
    }
    // Closest approach is seen one call late: the distance fell to last_distance and has now risen
    // above it. Distances 120, 100, 105 trigger on the 105 call, provided the countdown is over
    // and 105 is inside the horizon.
    if (active == 0) {
        // horizon is the tangent length from the eye to a sphere of sphere_radius at the origin,
        // sqrt(|eye|^2 - R^2). fabs keeps the root defined when the eye is inside the sphere.
        const float horizon = std::sqrt(std::fabs(SquareMagnitude(eye) - sphere_radius * sphere_radius));
        if (countdown_ms == 0 && last_distance > 0.0f && last_distance < dist && previous_distance > last_distance &&
            dist < horizon) {
            active = 1;
            popup_start = t;
        }
    }
    // Both distances shift on every call, pop-up or not, so the approach test always uses the last
    // three measurements.
    previous_distance = last_distance;
    last_distance = dist;
}

void SurfaceMarker::Draw(IDirect3DDevice7 *device)
{
    device->SetMaterial(&material);
    device->SetTexture(0, TextureSurface(icon_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, vertices, vertex_count, 0);
    // The label square exists only once CreateLabel made it.
    if (!label_vertices)
        return;
    device->SetTexture(0, TextureSurface(label_texture));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &facing_matrix);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, label_vertices, vertex_count, 0);
}
