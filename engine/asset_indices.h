// Indices that the entry routine registers at start-up and the match reads:
// textures (into texture_cache), model templates (into model_list) and sound
// samples. -1 means none.
#pragma once

#include <cstdint>

extern int32_t life_texture;
extern int32_t top_scorers_texture;
extern int32_t team_score_texture;
extern int32_t planet_texture;   // the cloud map without alpha follows it
extern int32_t cloud_texture;
extern int32_t sun_first_texture;
extern int32_t sun_texture_count;
extern int32_t star_first_texture;
extern int32_t star_texture_count;
extern int32_t tail_texture;
extern int32_t flare_texture;    // flare0; flare2..flare4 follow bolt_texture
extern int32_t bolt_texture;
extern int32_t crosshair_texture; // press02 and press01 stand at -2 and -1

extern int32_t ship_model_first;
extern int32_t ship_model_count;
extern int32_t asteroid_model_first;
extern int32_t asteroid_model_count;
extern int32_t rocket_model_index;

extern int32_t fire_sound_first;
extern int32_t hit_sound_first;
extern int32_t explosion_sound_first;

// Level of the planet and atmosphere models ("earth1.3d1", "athmo21.3d1")
// and of the star clusters.
extern int32_t detail_level;
