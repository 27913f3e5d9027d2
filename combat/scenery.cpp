/*
 * Defines the scenery globals declared in scenery.h; they start null, or zero for planet_radius.
 */
#include "combat/scenery.h"

#include "combat/atmosphere_node.h"
#include "combat/sky_sprites.h"
#include "combat/spinning_node.h"

SpinningNode *backdrop_layer = nullptr;
SpinningNode *planet_surface = nullptr;
SpinningNode *planet_clouds = nullptr;
AtmosphereNode *planet_atmosphere = nullptr;
SunSprite *sun_sprite = nullptr;
float planet_radius = 0.0f;
