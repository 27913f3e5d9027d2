#include "combat/events.h"

#include "combat/world.h"

int32_t event_time = 3000;

// The message texts come with the event messages' code.
void World::ReportGroupSuicide(int32_t, int32_t) {}
void World::ReportSuicide(int32_t) {}
void World::ReportAsteroidCrash(int32_t) {}
void World::ReportKill(int32_t, int32_t, int32_t) {}
