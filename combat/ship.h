// Ship: one combat ship of the match, the player's (a plain Ship) or a
// computer pilot's (AiShip, combat/pilot.h). A ship owns no geometry: it
// draws one of the ship templates of model_list with its own matrix.
//
// Construction and names live in ship.cpp, flight in ship_flight.cpp,
// weapon choice and firing in ship_weapons.cpp, damage, death and respawn
// in ship_damage.cpp, drawing and flames in ship_draw.cpp, name tags in
// name_tag.cpp.
#pragma once

#include <cstdint>

#include "engine/scene_node.h"
#include "platform/d3dtypes.h"

class Asteroid;

// Size of a pilot name buffer, terminator included.
constexpr int32_t pilot_name_size = 100;

class Ship : public SceneNode {
public:
    // The player's ship with the given pilot name (cut to 99 characters).
    Ship(int32_t side, const char *pilot);
    // A ship with a unique generated pilot name.
    explicit Ship(int32_t side);
    ~Ship() override;

    void Draw(IDirect3DDevice7 *device) override;
    void DrawTransparent(IDirect3DDevice7 *device) override;
    void Update(int32_t time, IDirect3DDevice7 *device) override;
    void TakeDamage(float amount) override;
    // The ship's template boxes under the ship's own matrix; the given
    // parent matrix is ignored.
    int32_t HitsBox(D3DMATRIX parent, D3DVECTOR point, float radius) override;

    virtual void SpawnDebris(int32_t count, float scale);
    virtual void Respawn();
    // Crash test against one asteroid.
    virtual void CollideAsteroid(Asteroid *asteroid);

    void CreateNameTag();
    void RedrawNameTag();
    void SizeNameTag();

    float lock_level;
    int32_t bonus_health;
    int32_t health;
    // Index in the match's ships list; kill credit and messages use it.
    int32_t list_index;
    int32_t respawn_ms;
    int32_t score;
    float fade;
    // Owned pilot_name_size-byte buffer.
    char *pilot_name;
    int32_t tag_texture;
    D3DVERTEX *tag_quad;
    int32_t tag_vertex_count;
    float tag_width, tag_height;
    // One of the templates of model_list; not owned. Null only when the
    // templates are missing, and then the ship has no size and draws nothing.
    SceneNode *model;
    float flame_scale;
    float flame_target;
    D3DVERTEX *flame_quad;
    D3DVERTEX *glow_quad;
    D3DMATERIAL7 flame_material;
    D3DVECTOR position;
    D3DVECTOR forward;
    D3DVECTOR up;
    int32_t side;
    float yaw;
    float pitch;
    int32_t crosshair_ms;
    int32_t crosshair_frame;
    int32_t weapon;
    int32_t fire;
    int32_t launcher_ms[2];
    int32_t torpedo_ms;
    int32_t missile_ms;
    int32_t gun_ms;
    int32_t spray_ms;
    int32_t spray_window_ms;
    int32_t spray_count;

protected:
    // Steps of a simulation tick that both pilots share.
    // world := inverse look-at from position along forward with up.
    void UpdateWorldMatrix();
    void CountDownTimers(int32_t elapsed);
    // Picks `weapon` from the firing solutions; true when one was found.
    // The player's terms are twice the tuning radii, the pilots' once.
    bool ChooseWeapon(float radius_factor);
    // Fires the chosen weapon when its timer allows; with_sound plays the
    // plasma launch sounds (the player's ship only).
    void FireWeapon(bool with_sound);
    void AnimateCrosshair(int32_t elapsed);
    void FlickerFlames(float dt);
    // A socket point of the template carried into the world; the ship's
    // centre when there is no template.
    D3DVECTOR SocketInWorld(const D3DVECTOR &socket) const;
    D3DVECTOR GunInWorld() const;
    D3DVECTOR LauncherInWorld(int32_t n) const;

private:
    void Construct(int32_t side_number, const char *pilot);
    void DrawEngine(IDirect3DDevice7 *device, const D3DVECTOR &p, const D3DVECTOR &q, float s, float k, float l);
    void DrawNameTag(IDirect3DDevice7 *device);
    void FillTagQuad(float hh, float hw);
};

// Pilot name words; a generated name is an adjective followed by a noun.
extern const char *const pilot_adjectives[13];
extern const char *const pilot_nouns[15];

// Time step shared by the moving objects: elapsed ms since last_time and
// the tick factor, 1 with no elapsed time on the first update.
struct StepTime {
    int32_t elapsed;
    float dt;
};
StepTime ComputeStepTime(int32_t time, int32_t last_time);

// Inverse of the look-at view matrix from `from` toward `at` with `up`:
// the object's frame. Leaves m as it was when the look-at is refused.
void ObjectFrame(D3DMATRIX &m, const D3DVECTOR &from, const D3DVECTOR &at, const D3DVECTOR &up);
