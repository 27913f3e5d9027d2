// World: the one match object. It owns everything that plays in a
// match (stars, asteroids, ships, shots, effects), the chase camera, the
// lens-flare elements, the event message and the HUD quads; the shell
// drives it once per frame through BuildHud and Frame.
#pragma once

#include <cstdint>
#include <vector>

#include "combat/chase_camera.h"
#include "combat/lens_flare.h"
#include "engine/tlistmy.h"
#include "platform/d3dtypes.h"

struct IDirect3DDevice7;
class Ship;

// A point cloud of faint stars, drawn as one point list.
struct StarCluster {
    // The colour is in the emissive colour.
    D3DMATERIAL7 material;
    // Owned (new[]).
    D3DVERTEX *vertices;
    int32_t vertex_count;
};

// Half side of the flare square.
extern float flare_half_size;

// How many random points the asteroid placement and the spawn-point search
// draw at most: models whose size refuses every point must not stall the
// start of a match, so the last point drawn is taken then.
inline constexpr int32_t max_placement_draws = 4096;

class World {
public:
    World();
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Settings file (once at start-up).
    void LoadSettings();
    // Fills the lists with a fresh match; starts with Clear.
    void NewMatch();
    // Empties the match; effects run out by themselves.
    void Clear();
    // When the 3D device is released.
    void EndMatch();

    // Advances the match to `now` (ms) in 25 ms steps and draws it.
    void Frame(int32_t now, IDirect3DDevice7 *device);
    // The blended pass: flames, shots, explosions and effects.
    void DrawTransparentPass(int32_t now, IDirect3DDevice7 *device);

    // Status display.
    void BuildHud();
    void RedrawHud();
    void PaintLastEvent();
    void PaintPlayerStatus();
    void PaintScoreBoard();
    void DrawPlayerStatus(IDirect3DDevice7 *device);
    void DrawScoreBoard(IDirect3DDevice7 *device);
    void DrawLastEvent(IDirect3DDevice7 *device);
    // The camera-facing plane `distance` ahead of the eye that HUD quads lie on.
    D3DMATRIX HudMatrix(float distance) const;
    // The green HUD material at fade f.
    void SetHudMaterial(IDirect3DDevice7 *device, float f);

    void DrawLensFlare(IDirect3DDevice7 *device);

    void OnKeyDown(int32_t key);
    void OnKeyUp(int32_t key);

    int32_t IsSpawnPointFree(D3DVECTOR point, Ship *skip);
    Ship *FindNearestEnemy(int32_t side, D3DVECTOR point);
    Ship *PickRandomEnemy(int32_t side, D3DVECTOR point);
    int32_t IsNameUnused(const char *name);

    void ReportGroupSuicide(int32_t a, int32_t b);
    void ReportSuicide(int32_t index);
    void ReportAsteroidCrash(int32_t index);
    void ReportKill(int32_t victim, int32_t killer, int32_t weapon_kind);

    // 200-byte buffer, owned; starts empty.
    char *event_text;
    int32_t event_timer;
    int32_t event_texture;
    int32_t event_texture_height;
    int32_t event_changed;
    int32_t scores_changed;
    LensFlareElement flares[12];
    // Quads are 4 D3DVERTEX (new[]), drawn as one triangle strip.
    D3DVERTEX *flare_quad;
    D3DVERTEX *crosshair_quad;
    int32_t paused;
    D3DVERTEX *status_quad;
    D3DVERTEX *respawn_quad;
    D3DVERTEX *pause_quad;
    D3DVERTEX *event_quad;
    D3DVERTEX *top_scorers_quad;
    D3DVERTEX *team_score_quad;
    std::vector<Ship *> score_order;
    ChaseCamera camera;
    float flare_level;
    D3DVECTOR planet_offset;
    TListMy star_clusters;
    TListMy star_sprites;
    TListMy asteroids;
    // Index 0 is the player's ship when player_present is set.
    TListMy ships;
    TListMy projectiles;
    // Alpha-blended effects (shock waves).
    TListMy explosions;
    std::vector<Ship *> enemy_candidates;
    // 0: no frame yet.
    int32_t last_frame_time;
    // Additive effects (debris, sparks, smoke).
    TListMy effects;
    int32_t shown_health;
    int32_t shown_score;

private:
    void RunStep(int32_t t, bool last_step, IDirect3DDevice7 *device);
    void CollideShips();
    void MoveProjectiles(int32_t t, IDirect3DDevice7 *device);
    void DrawScene(int32_t now, float dt, IDirect3DDevice7 *device);
    void DrawHud(int32_t elapsed, IDirect3DDevice7 *device);
};

// The match of the game, constructed before the entry routine.
extern World game_world;
