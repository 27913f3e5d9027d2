#include "combat/world.h"

// Steering, trigger, pause and revival keys come with the keyboard code.
void World::OnKeyDown(int32_t) {}
void World::OnKeyUp(int32_t) {}
