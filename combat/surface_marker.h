// SurfaceMarker: marks a named place on a sphere, given by latitude and
// longitude (degrees-and-minutes style: 12.30 is 12 degrees 30 minutes),
// with a camera-facing icon and a label texture with the name beside it.
// It pops up for a few seconds when the camera passes the place at its
// closest approach while the place is nearer than the sphere's horizon.
// The game makes none.
#pragma once

#include <cstdint>

#include "combat/sprite_object.h"

// 1: pop-ups last marker_short_ms, else marker_long_ms.
extern int32_t marker_short_display;
extern float marker_color[3];

// floor(v) degrees plus the first two decimals as minutes.
float MarkerDegrees(float v);

class SurfaceMarker : public SpriteObject {
public:
    SurfaceMarker(int32_t icon, float size, float sphere, float latitude, float longitude, const char *place);
    ~SurfaceMarker() override;

    // Icon, then label (when it exists).
    void Draw(IDirect3DDevice7 *device) override;
    // Makes the label texture and square; once the caches and fonts exist.
    void CreateLabel();
    // Advances the marker and draws it while popped up.
    virtual void UpdateAndDraw(int32_t time, IDirect3DDevice7 *device, D3DMATRIX parent);

    int32_t icon_texture;
    float longitude_angle;
    float latitude_angle;
    int32_t popup_start;
    int32_t countdown_ms;
    int32_t active;
    float last_distance;
    float previous_distance;
    float popup_progress;
    float sphere_radius;
    // Four vertices, owned; null until CreateLabel makes them.
    D3DVERTEX *label_vertices;
    int32_t label_texture;
    // Owned copy.
    char *name_text;
    D3DMATRIX facing_matrix;
    float label_width;
    float label_height;
    D3DMATERIAL7 material;
};
