// The game's options, read from the minigame's settings file at start-up.
#pragma once

#include <cstdint>

#include "engine/d3d_enum.h"

extern int32_t show_fps;
extern int32_t sound_enabled;
// 0 death match, anything else a team match.
extern int32_t game_type;
extern int32_t ship_count;
// The player's team in a team match: 0 red, 1 blue.
extern int32_t player_side;
extern int32_t show_names;
extern int32_t show_score;
extern int32_t keep_informed;
// Heap text (new[]) owned by this global.
extern char *player_name;
extern int32_t video_chosen;
// device_index and mode_index belong to the device enumeration.
// 1: the match has a player's ship (index 0 of the ship list).
extern int32_t player_present;
