#include "combat/world.h"
#include "engine/sound_manager_3d.h"

// Asteroids, ships, planet placement, stars and score-board quads come with
// the new-match code, as do the queries the ships and shots ask.
void World::NewMatch()
{
    // The match's camera is where its sounds are heard from.
    sound_manager.SetViewer(&camera.eye, &camera.view_dir);
}

int32_t World::IsSpawnPointFree(D3DVECTOR, Ship *)
{
    return 1;
}

Ship *World::FindNearestEnemy(int32_t, D3DVECTOR)
{
    return nullptr;
}

Ship *World::PickRandomEnemy(int32_t, D3DVECTOR)
{
    return nullptr;
}

int32_t World::IsNameUnused(const char *)
{
    return 1;
}
