/*
 * Defines the display and 3D device globals: the interfaces start null, the screen starts at 800
 * by 600, and windowed starts at 1.
 */
#include "engine/display.h"

IDirectDraw7 *direct_draw = nullptr;
IDirectDrawSurface7 *primary_surface = nullptr;
IDirectDrawSurface7 *back_buffer = nullptr;
IDirectDrawSurface7 *zbuffer_surface = nullptr;
IDirect3D7 *direct3d = nullptr;
IDirect3DDevice7 *device3d = nullptr;

int32_t windowed = 1;
int32_t screen_width = 800;
int32_t screen_height = 600;
RECT screen_rect = {0, 0, 0, 0};
RECT view_rect = {0, 0, 0, 0};
uint32_t color_key_value = 0;
DDPIXELFORMAT texture_format = {};
