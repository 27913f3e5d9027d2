/*
 * Starts a new match and answers the world's questions about ships. NewMatch clears the world and
 * scatters asteroids on a sphere, avoiding overlaps. It adds the player ship first and then the AI
 * ships, picks a planet offset and fills the sky with stars and clusters. The sky counts scale
 * with screen width, and the HUD score quads are rebuilt. The other World methods search the ship
 * list for free spawn points, enemies and unused names, skipping null entries.
 */
#include <cmath>
#include <cstring>

#include "combat/asteroid.h"
#include "combat/hud.h"
#include "combat/pilot.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/sky_sprites.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/display.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "engine/scene_node.h"
#include "engine/sound_manager_3d.h"

namespace {

const float pi = 3.14159265358979f;
const int32_t match_asteroids = 10;
const float asteroid_sphere_radius = 15000.0f;
const D3DVECTOR sun_point(4400.0f, 2200.0f, -4400.0f);
const float cluster_sphere_radius = 7000.0f;
const float star_free_radius = 1000.0f;
const float thinning_radius = 3000.0f;
// FindNearestEnemy never returns an enemy at this distance or farther.
const float nearest_enemy_range = 1000000.0f;

float Distance(const D3DVECTOR &a, const D3DVECTOR &b)
{
    return Magnitude(a - b);
}

float ScaledRadius(const Asteroid *asteroid)
{
    return asteroid->model_radius * asteroid->scale;
}

// Each ship records the slot the list gave it.
void AddShip(TListMy &ships, Ship *ship)
{
    const int32_t index = ships.Add(ship);
    if (ship)
        ship->list_index = index;
}

// A cluster point on the sphere, kept clear of the sun and thinned near it.
D3DVECTOR DrawClusterPoint()
{
    // Draws until a point passes. Beyond thinning_radius a point is always kept and within
    // star_free_radius it is always rejected. In between, the chance of keeping it grows with the
    // distance from the sun.
    for (;;) {
        const float a = RandomFloat(2.0f * pi);
        const float y = RandomFloat(2.0f * cluster_sphere_radius) - cluster_sphere_radius;
        const float r = std::sqrt(std::fmax(0.0f, cluster_sphere_radius * cluster_sphere_radius - y * y));
        // y sets the height and r the radius of that circle of latitude, so p lies on the sphere
        // of cluster_sphere_radius.
        const D3DVECTOR p(std::cos(a) * r, y, std::sin(a) * r);
        const float d = Distance(p, sun_point);
        if (d > thinning_radius)
            return p;
        if (d <= star_free_radius)
            continue;
        // For example, d = 2000 gives (3000 - 2000) * 100 / 2000 = 50, and the point is kept only
        // when RandomInt(100) exceeds 50.
        const int32_t chance = static_cast<int32_t>((thinning_radius - d) * 100.0f / 2000.0f);
        if (RandomInt(100) > chance)
            return p;
    }
}

StarCluster *MakeStarCluster()
{
    StarCluster *cluster = new StarCluster;
    cluster->material = D3DMATERIAL7{};
    D3DMATERIAL7 &m = cluster->material;
    m.diffuse.a = 1.0f;
    m.ambient.a = 1.0f;
    m.emissive.r = 0.3f + RandomFloat(0.5f);
    m.emissive.g = 0.1f;
    m.emissive.b = 0.1f;
    // Kind 1 gives an orange tint, 2 or 3 yellow, and 4 or 5 grey; any other kind keeps the
    // reddish default above.
    const int32_t kind = RandomInt(6);
    if (kind == 1) {
        const float c = RandomFloat(0.5f);
        m.emissive.r = 0.3f + c;
        m.emissive.g = 0.3f + c / 2.0f;
        m.emissive.b = 0.1f;
    } else if (kind == 2 || kind == 3) {
        const float c = RandomFloat(0.5f);
        m.emissive.r = 0.3f + c;
        m.emissive.g = 0.3f + c;
        m.emissive.b = 0.1f;
    } else if (kind == 4 || kind == 5) {
        const float c = RandomFloat(0.5f);
        m.emissive.r = m.emissive.g = m.emissive.b = 0.3f + c;
    }
    // Higher detail_level gives fewer points, e.g. level 1 gives 80 plus RandomInt(80). The clamp
    // below catches levels above 5, where base turns negative.
    const int32_t base = 100 - 20 * detail_level;
    cluster->vertex_count = base + RandomInt(base);
    if (cluster->vertex_count < 0)
        cluster->vertex_count = 0;
    cluster->vertices = new D3DVERTEX[cluster->vertex_count];
    for (int32_t i = 0; i < cluster->vertex_count; ++i) {
        const D3DVECTOR p = DrawClusterPoint();
        // The normal -p points each star toward the sphere's centre.
        cluster->vertices[i] = D3DVERTEX(p, -p, 0.0f, 0.0f);
    }
    return cluster;
}

} // namespace

void World::NewMatch()
{
    // The match's camera is where its sounds are heard from.
    sound_manager.SetViewer(&camera.eye, &camera.view_dir);

    Clear();
    event_changed = 0;
    paused = 0;
    scores_changed = 1;
    event_timer = 0;
    shown_score = 0;
    shown_health = 0;
    ComputeTurningRadius();
    flare_level = 1.0f;

    for (int32_t n = 0; n < match_asteroids; ++n) {
        SceneNode *model = static_cast<SceneNode *>(
            model_list.GetItem(asteroid_model_first + RandomInt(asteroid_model_count)));
        // A larger scale also widens the clearance this asteroid needs from the others.
        const float scale = 1.0f + RandomFloat(2.0f);
        const float own_radius = scale * (model ? model->radius : 0.0f);
        D3DVECTOR p;
        bool clear;
        int32_t draws = 0;
        // Draws points on the asteroid sphere until one is farther from every placed asteroid than
        // the sum of their scaled radii. After max_placement_draws it stops and uses the last
        // point anyway.
        do {
            const float a = RandomFloat(2.0f * pi);
            // b is a latitude between -pi/2 and pi/2, and c the radius factor of that latitude
            // circle.
            const float b = pi / 2.0f - RandomFloat(pi);
            const float c = std::fabs(std::cos(b));
            p = D3DVECTOR(std::cos(a) * c * asteroid_sphere_radius, std::sin(b) * asteroid_sphere_radius,
                          std::sin(a) * c * asteroid_sphere_radius);
            clear = true;
            for (int32_t i = 0; i < asteroids.GetCount() && clear; ++i) {
                const Asteroid *other = static_cast<Asteroid *>(asteroids.GetItem(i));
                if (other && Distance(p, other->position) <= ScaledRadius(other) + own_radius)
                    clear = false;
            }
        } while (!clear && ++draws < max_placement_draws);
        asteroids.Add(new Asteroid(scale, p, model));
    }

    if (player_present) {
        // In game type 0 every ship has its own side: the player has 0 and the AI ships 1 upward.
        // Team games use the player's side.
        Ship *player = new Ship(game_type == 0 ? 0 : player_side, player_name);
        AddShip(ships, player);
        camera.followed_ship = player;
    }
    // In a team match each count adds one ship to each side, so ship_count counts pairs.
    for (int32_t i = 0; i < ship_count; ++i) {
        if (game_type == 0) {
            AddShip(ships, new AiShip(player_present ? i + 1 : i));
        } else {
            AddShip(ships, new AiShip(0));
            AddShip(ships, new AiShip(1));
        }
    }

    do {
        const float d = 300.0f + RandomFloat(1000.0f);
        const float a = RandomFloat(2.0f * pi);
        planet_offset = D3DVECTOR(std::cos(a) * d, 0.0f, std::sin(a) * d);
    } while (DotProduct(planet_offset, sun_point) > 0.7f);

    // Counts scale with screen width against 800 pixels; 1600 pixels doubles both base counts.
    const float width_factor = static_cast<float>(screen_width) / 800.0f;
    const int32_t clusters = static_cast<int32_t>((20 + RandomInt(20)) * width_factor);
    const int32_t stars = static_cast<int32_t>((150 + RandomInt(150)) * width_factor);
    for (int32_t i = 0; i < stars; ++i)
        star_sprites.Add(new StarSprite());
    for (int32_t i = 0; i < clusters; ++i)
        star_clusters.Add(MakeStarCluster());

    last_frame_time = 0;
    scores_changed = 1;

    // The old quads are freed first, so that starting match after match does not leak them.
    delete[] top_scorers_quad;
    delete[] team_score_quad;
    top_scorers_quad = MakeHudQuad(-210.0f, 245.0f, 128.0f, 256.0f, 0.01f, 0.99f);
    team_score_quad = MakeHudQuad(-130.0f, 245.0f, 128.0f, 256.0f, 0.01f, 0.99f);
}

// Returns 0 when any other ship, dead or alive, lies within 10 of its radii of point, or an
// asteroid lies within 1.5 of its scaled radius; otherwise returns 1.
int32_t World::IsSpawnPointFree(D3DVECTOR point, Ship *skip)
{
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        const Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (!ship || ship == skip)
            continue;
        if (10.0f * ship->radius >= Distance(ship->position, point))
            return 0;
    }
    for (int32_t i = 0; i < asteroids.GetCount(); ++i) {
        const Asteroid *asteroid = static_cast<Asteroid *>(asteroids.GetItem(i));
        if (!asteroid)
            continue;
        if (1.5f * ScaledRadius(asteroid) >= Distance(asteroid->position, point))
            return 0;
    }
    return 1;
}

// Returns the nearest living ship of another side that is closer than nearest_enemy_range, or
// null. On ties the earlier ship wins.
Ship *World::FindNearestEnemy(int32_t side, D3DVECTOR point)
{
    float best = nearest_enemy_range;
    Ship *found = nullptr;
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (!ship || ship->dead || ship->side == side)
            continue;
        const float d = Distance(ship->position, point);
        if (d < best) {
            best = d;
            found = ship;
        }
    }
    return found;
}

// The point is ignored. Candidates go into the member vector, which each call clears and refills.
Ship *World::PickRandomEnemy(int32_t side, D3DVECTOR)
{
    enemy_candidates.clear();
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (ship && !ship->dead && ship->side != side)
            enemy_candidates.push_back(ship);
    }
    if (enemy_candidates.empty())
        return nullptr;
    return enemy_candidates[RandomInt(static_cast<int32_t>(enemy_candidates.size()))];
}

// Returns 0 if any ship has exactly this name; a null name always counts as unused.
int32_t World::IsNameUnused(const char *name)
{
    for (int32_t i = 0; i < ships.GetCount(); ++i) {
        const Ship *ship = static_cast<Ship *>(ships.GetItem(i));
        if (ship && ship->pilot_name && name && std::strcmp(ship->pilot_name, name) == 0)
            return 0;
    }
    return 1;
}
