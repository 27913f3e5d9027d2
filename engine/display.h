// The display and 3D device globals: the DirectDraw and Direct3D objects
// of the game and what was chosen when the display was set up.
#pragma once

#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"

extern IDirectDraw7 *direct_draw;
extern IDirectDrawSurface7 *primary_surface;
// The render target of the 3D device and of all 2D drawing.
extern IDirectDrawSurface7 *back_buffer;
extern IDirectDrawSurface7 *zbuffer_surface;
extern IDirect3D7 *direct3d;
extern IDirect3DDevice7 *device3d;

// 1: the windowed presentation path (the game selects full screen).
extern int32_t windowed;
extern int32_t screen_width;
extern int32_t screen_height;
// Where the back buffer is presented, and which rectangle of it.
extern RECT screen_rect;
extern RECT view_rect;
// The back buffer's pixel value of pure green.
extern uint32_t color_key_value;
// The pixel format of all textures: 32-bit RGB with alpha.
extern DDPIXELFORMAT texture_format;
