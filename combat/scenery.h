// The scenery nodes that start-up makes once and the match frame draws:
// the planet's layers, its atmosphere and the sun. Null until made; nothing
// deletes them.
#pragma once

#include "combat/atmosphere_node.h"
#include "combat/sky_sprites.h"
#include "combat/spinning_node.h"

extern SpinningNode *backdrop_layer;
extern SpinningNode *planet_surface;
extern SpinningNode *planet_clouds;
extern AtmosphereNode *planet_atmosphere;
extern SunSprite *sun_sprite;
// Radius of planet_surface after loading.
extern float planet_radius;
