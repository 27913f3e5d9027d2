/*
 * Defines every option global with its start-up default and routes World::LoadSettings to
 * LoadGameSettings.
 */
#include "combat/settings.h"

#include "combat/game_settings.h"

#include "combat/world.h"

int32_t show_fps = 0;
int32_t sound_enabled = 1;
int32_t game_type = 0;
int32_t ship_count = 12;
int32_t player_side = 0;
int32_t show_names = 1;
int32_t show_score = 1;
int32_t keep_informed = 1;
char *player_name = nullptr;
int32_t video_chosen = 0;
int32_t player_present = 0;

void World::LoadSettings() { LoadGameSettings(); }
