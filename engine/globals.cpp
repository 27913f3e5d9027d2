// The engine's global objects, defined in the one order in which they must
// be constructed (and, reversed, destroyed). Objects of other folders that
// stand between them in that order are marked where they belong.
#include "engine/d3d_enum.h"
#include "engine/font_list.h"
#include "engine/globals.h"
#include "engine/material.h"
#include "engine/sound_manager_3d.h"
#include "engine/surface_cache.h"

// Before the first object: the material list of the model loaders.
TListMy material_list;

// 1: the device list; its records live until the process ends.
TListMy D3DEnum_Devices;
// 2 gui_root (menu toolkit)
// 3:
FontList font_list;
// 4-8:
SurfaceCache gui_bitmaps;
SurfaceCache page_images_a;
SurfaceCache page_images_b;
SurfaceCache hud_images;
TextureCache texture_cache;
// 9:
TListMy model_list;
// 10 orbiter_position (combat, spinning nodes)
// 11:
TListMy anim_list;
// 12 cursor_set (menu toolkit)
// 13 game_world (combat/globals.cpp)
// 14: left unset; the entry routine makes it the identity.
D3DMATRIX identity_matrix;
// 15:
SoundManager3D sound_manager(D3DVECTOR(0, 0, -4000), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0));
