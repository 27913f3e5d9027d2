// The combat's global objects that exist before the entry routine runs.
// Their places in the program's order of construction are numbered as in
// engine/globals.cpp.
#include "combat/spinning_node.h"
#include "combat/world.h"

// 10: written by the orbiting node, read by the falling asteroids.
D3DVECTOR orbiter_position(0.0f, 0.0f, 0.0f);

// 13:
World game_world;
