// Colour of the status display (green).
#pragma once

extern float hud_red;
extern float hud_green;
extern float hud_blue;
