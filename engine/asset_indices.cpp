/*
 * Defines the asset indices. Each starts at -1 (none), except the two model counts and
 * detail_level, which start at 1, until start-up registers the real values.
 */
#include "engine/asset_indices.h"

int32_t life_texture = -1;
int32_t top_scorers_texture = -1;
int32_t team_score_texture = -1;
int32_t planet_texture = -1;
int32_t cloud_texture = -1;
int32_t sun_first_texture = -1;
int32_t sun_texture_count = -1;
int32_t star_first_texture = -1;
int32_t star_texture_count = -1;
int32_t tail_texture = -1;
int32_t flare_texture = -1;
int32_t bolt_texture = -1;
int32_t crosshair_texture = -1;

int32_t ship_model_first = -1;
int32_t ship_model_count = 1;
int32_t asteroid_model_first = -1;
int32_t asteroid_model_count = 1;
int32_t rocket_model_index = -1;

int32_t fire_sound_first = -1;
int32_t hit_sound_first = -1;
int32_t explosion_sound_first = -1;

int32_t detail_level = 1;
