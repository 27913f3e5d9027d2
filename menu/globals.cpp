// The menu toolkit's global objects, in their places among the program's
// objects constructed before the entry routine (engine/globals.cpp holds
// the others); destroyed in the reverse order.
#include "menu/control_list.h"
#include "menu/cursor_set.h"

// 1 D3DEnum_Devices (engine)
// 2:
T3dControlList gui_root;
// 3-11 font_list, the five caches, model_list, orbiter_position, anim_list
// 12:
CursorSet cursor_set;
// 13 game_world (combat), 14 identity_matrix, 15 sound_manager (engine)
