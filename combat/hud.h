// Colour of the status display (green).
#pragma once

extern float hud_red;
extern float hud_green;
extern float hud_blue;

#include "platform/d3dtypes.h"

// A HUD quad of centre (cx, cz), height h along x and width w along z, as a
// 4-vertex triangle strip (new[]); lo and hi are the texture edges.
D3DVERTEX *MakeHudQuad(float cx, float cz, float h, float w, float lo, float hi);
