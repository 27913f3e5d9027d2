/*
 * Builds and tears down the match object. The constructor starts an empty event text, makes the
 * twelve lens-flare elements from a fixed table and the flare square, empties the object lists and
 * resets the settings globals to defaults. Clear deletes star clusters, star sprites, asteroids,
 * projectiles, explosions and ships but leaves effects. The destructor clears, frees the quads and
 * the event buffer, then deletes the remaining effects.
 */
#include "combat/world.h"

#include <cstring>

#include "combat/settings.h"
#include "engine/scene_node.h"

float flare_half_size = 200.0f;

static const int32_t event_text_size = 200;
static const int32_t player_name_size = 100;

// Nulling through the reference makes a second FreeQuad on the same pointer harmless.
static void FreeQuad(D3DVERTEX *&quad)
{
    delete[] quad;
    quad = nullptr;
}

World::World()
    : event_text(new char[event_text_size]), event_timer(0), event_texture(-1), event_texture_height(1),
      event_changed(0), scores_changed(1), flare_quad(nullptr), crosshair_quad(nullptr), paused(0),
      status_quad(nullptr), respawn_quad(nullptr), pause_quad(nullptr), event_quad(nullptr),
      top_scorers_quad(nullptr), team_score_quad(nullptr), flare_level(0.0f), planet_offset(0.0f, 0.0f, 0.0f),
      last_frame_time(0), shown_health(0), shown_score(0)
{
    // The HUD may repaint the event line before any message was written.
    event_text[0] = 0;

    // Each row is passed field by field to MakeLensFlareElement.
    static const struct {
        int32_t kind;
        float axis, size, red, green, blue;
    } rows[12] = {
        {0, 0.78f, 0.3f, 0.6f, 0.6f, 0.6f},    {3, 0.56f, 0.55f, 0.4f, 0.4f, 0.4f},
        {1, 0.45f, 1.3f, 0.3f, 0.3f, 0.3f},    {3, 0.25f, 0.35f, 0.3f, 0.3f, 0.3f},
        {0, 0.14f, 0.3f, 0.3f, 0.3f, 0.3f},    {4, 0.09f, 0.55f, 0.5f, 0.5f, 0.5f},
        {2, -0.12f, 0.15f, 0.6f, 0.6f, 0.6f},  {3, -0.2f, 0.4f, 0.4f, 0.4f, 0.4f},
        {4, -0.15f, 0.3f, 0.5f, 0.45f, 0.45f}, {2, 0.65f, 0.5f, 0.5f, 0.35f, 0.35f},
        {3, 0.2f, 0.3f, 0.6f, 0.5f, 0.5f},     {4, 0.95f, 0.35f, 0.35f, 0.3f, 0.3f},
    };
    for (int i = 0; i < 12; ++i)
        flares[i] = MakeLensFlareElement(rows[i].kind, rows[i].axis, rows[i].size, rows[i].red, rows[i].green,
                                         rows[i].blue);

    const float h = flare_half_size;
    const D3DVECTOR normal(0.0f, 1.0f, 0.0f);
    flare_quad = new D3DVERTEX[4];
    // The square lies flat in x-z, 2 * flare_half_size on a side (400 with the default), with u
    // along x and v along z.
    flare_quad[0] = D3DVERTEX(D3DVECTOR(-h, 0.0f, -h), normal, 0.0f, 0.0f);
    flare_quad[1] = D3DVERTEX(D3DVECTOR(-h, 0.0f, h), normal, 0.0f, 1.0f);
    flare_quad[2] = D3DVERTEX(D3DVECTOR(h, 0.0f, -h), normal, 1.0f, 0.0f);
    flare_quad[3] = D3DVERTEX(D3DVECTOR(h, 0.0f, h), normal, 1.0f, 1.0f);

    // Room for 100 entries is reserved so the vectors do not reallocate until they pass 100.
    score_order.reserve(100);
    enemy_candidates.reserve(100);
    star_clusters.Clear();
    star_sprites.Clear();
    asteroids.Clear();
    ships.Clear();
    projectiles.Clear();
    explosions.Clear();
    effects.Clear();

    // The settings start at the reader's defaults.
    sound_enabled = 1;
    game_type = 0;
    ship_count = 12;
    player_side = 0;
    // Any earlier player_name buffer is freed before the new 100-byte one is made.
    delete[] player_name;
    player_name = new char[player_name_size];
    std::strcpy(player_name, "Player");
    show_names = 1;
    show_score = 1;
    keep_informed = 1;
    player_present = 0;
}

static void DeleteNodes(TListMy &list)
{
    // Each item is deleted as a SceneNode, then the list is emptied so it keeps no dangling
    // pointers.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        delete static_cast<SceneNode *>(list.GetItem(i));
    list.Clear();
}

void World::Clear()
{
    // Star clusters are plain structs, not scene nodes, so their vertex arrays are freed by hand;
    // null entries are skipped.
    for (int32_t i = 0; i < star_clusters.GetCount(); ++i) {
        StarCluster *cluster = static_cast<StarCluster *>(star_clusters.GetItem(i));
        if (!cluster)
            continue;
        delete[] cluster->vertices;
        delete cluster;
    }
    star_clusters.Clear();
    DeleteNodes(star_sprites);
    DeleteNodes(asteroids);
    DeleteNodes(projectiles);
    DeleteNodes(explosions);
    DeleteNodes(ships);
    // The camera must not keep pointers into the deleted ships.
    camera.followed_ship = nullptr;
    camera.spectator_target = nullptr;
    camera.mode = 0;
}

void World::EndMatch()
{
    Clear();
}

World::~World()
{
    Clear();
    FreeQuad(flare_quad);
    delete[] event_text;
    event_text = nullptr;
    FreeQuad(event_quad);
    FreeQuad(crosshair_quad);
    FreeQuad(respawn_quad);
    FreeQuad(pause_quad);
    FreeQuad(status_quad);
    FreeQuad(top_scorers_quad);
    FreeQuad(team_score_quad);
    // Effects still running at exit go with the match object.
    DeleteNodes(effects);
}
