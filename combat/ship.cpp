/*
 * Builds ships and holds the shared helpers for time steps and object frames. Both constructors go
 * through Construct. Construct resets the timers and motion fields, then copies or generates a
 * pilot name and picks a template from model_list by game type. It then calls Ship::Respawn to
 * place the ship, and finally builds the flame and glow quads and their material. A generated name
 * is an adjective plus a noun, drawn again while it is taken and AnyNameFree still finds a free
 * combination. The destructor frees the four new[] buffers the ship owns.
 */
#include "combat/ship.h"

#include <cstring>

#include "combat/settings.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/matrix_math.h"
#include "engine/numeric.h"
#include "platform/d3dutil.h"

const char *const pilot_adjectives[13] = {
    "Evil ", "Blue ", "Red ", "Hell's ", "Merciless ", "Cruel ", "Wicked ",
    "Funky ", "Mad ", "Satanic ", "Death ", "Dark ", "Soulless ",
};
const char *const pilot_nouns[15] = {
    "Hog",    "Ace",    "Warrior", "Fighter", "Champion", "Destroyer", "Killer", "Slayer",
    "Demon",  "Angel",  "Dog",     "Wolf",    "Goblin",   "Jackal",    "Avenger",
};

// On the first update (last_time 0), elapsed is 0 and dt is 1. After that, dt is elapsed /
// tick_ms, capped at 1.5. For example, if tick_ms were 20, 30 ms would give dt 1.5 and 100 ms
// would also be cut to 1.5. A wrapped tick, such as last_time 0xFFFFFFFB and time 5, gives elapsed
// 10.
StepTime ComputeStepTime(int32_t time, int32_t last_time)
{
    StepTime s{0, 1.0f};
    if (last_time != 0) {
        // 32-bit difference, so that a wrapped tick count gives the small value.
        s.elapsed = static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(last_time));
        s.dt = s.elapsed / tick_ms;
        if (s.dt > 1.5f)
            s.dt = 1.5f;
    }
    return s;
}

void ObjectFrame(D3DMATRIX &m, const D3DVECTOR &from, const D3DVECTOR &at, const D3DVECTOR &up)
{
    D3DMATRIX view;
    // If the look-at fails, or the view matrix cannot be inverted, m keeps its old value.
    if (D3DUtil_SetViewMatrix(view, from, at, up) != S_OK)
        return;
    D3DMATRIX inverse;
    if (MatrixInvert(inverse, view) == S_OK)
        m = inverse;
}

static void MakeName(char *out, int32_t a, int32_t n)
{
    // a must be below 13 and n below 15. The longest pair is 19 characters, which fits a
    // pilot_name_size buffer.
    std::strcpy(out, pilot_adjectives[a]);
    std::strcat(out, pilot_nouns[n]);
}

// True when some combination of the tables is still free. Only asked when a
// drawn name was taken, and asks no random draw, so that an ordinary match
// draws exactly as without it.
static bool AnyNameFree()
{
    // With fewer ships than the 195 combinations, some name must still be free, so the full scan
    // is skipped.
    if (game_world.ships.GetCount() < 13 * 15)
        return true;
    char name[pilot_name_size];
    for (int32_t a = 0; a < 13; ++a)
        for (int32_t n = 0; n < 15; ++n) {
            MakeName(name, a, n);
            if (game_world.IsNameUnused(name))
                return true;
        }
    return false;
}

void Ship::Construct(int32_t side_number, const char *pilot)
{
    health = 0;
    bonus_health = RandomInt(bonus_health_range);
    list_index = 0;
    respawn_ms = 0;
    score = 0;
    fade = 0.0f;
    side = side_number;
    crosshair_ms = 0;
    crosshair_frame = 0;
    lock_level = 0.0f;
    yaw = pitch = 0.0f;
    weapon = fire = 0;
    launcher_ms[0] = launcher_ms[1] = 0;
    torpedo_ms = missile_ms = gun_ms = spray_ms = spray_window_ms = spray_count = 0;
    position = D3DVECTOR(0.0f, 0.0f, 0.0f);
    forward = D3DVECTOR(0.0f, 0.0f, 1.0f);
    up = D3DVECTOR(0.0f, 1.0f, 0.0f);

    // The buffer is zero-filled. strncpy copies at most 99 bytes and the last byte is forced to 0,
    // so a long name is cut and stays terminated.
    pilot_name = new char[pilot_name_size]();
    if (pilot) {
        std::strncpy(pilot_name, pilot, pilot_name_size - 1);
        pilot_name[pilot_name_size - 1] = 0;
    } else {
        // With more ships than names (a hand-edited ship count) the last
        // drawn name is kept rather than drawing for ever.
        do {
            // The adjective is drawn before the noun on every pass; this order fixes the random
            // sequence.
            const int32_t a = RandomInt(13);
            const int32_t n = RandomInt(15);
            MakeName(pilot_name, a, n);
        } while (!game_world.IsNameUnused(pilot_name) && AnyNameFree());
    }

    // Team sides other than 0 fly the blue template, as their tags say "Blue".
    int32_t template_index;
    // In a team match, side 0 gets the first template and every other side the second. In a death
    // match, the template is drawn among ship_model_count templates.
    if (game_type != 0)
        template_index = ship_model_first + (side == 0 ? 0 : 1);
    else
        template_index = ship_model_first + RandomInt(ship_model_count);
    // A negative ship_model_first leaves model null and radius 0, so Draw, HitsBox and the socket
    // lookups fall back or skip the ship.
    model = ship_model_first >= 0 ? static_cast<SceneNode *>(model_list.GetItem(template_index)) : nullptr;
    radius = model ? model->radius : 0.0f;

    flame_scale = 1.0f;
    // Starts the flicker: FlickerFlames moves flame_scale toward this target and draws a new
    // target on arrival.
    flame_target = 0.8f + RandomFloat(0.2f);

    tag_texture = -1;
    tag_quad = nullptr;
    tag_vertex_count = 4;
    tag_width = 1.0f;
    tag_height = 1.0f;

    // Not through the virtual table: the AiShip layer is not built yet.
    Ship::Respawn();
    // Respawn leaves the ship dead. Clearing dead here makes a newly built ship live at its spawn
    // point at once.
    dead = 0;

    // The flame spans x from -1 to 1 and z from 0 to 1; the glow is a square in the xy plane.
    // DrawEngine rescales both to the flame size on each draw. Texture coordinates are inset to
    // 0.01 and 0.99.
    flame_quad = new D3DVERTEX[4];
    const D3DVECTOR flame_normal(0.0f, 0.0f, 1.0f);
    flame_quad[0] = D3DVERTEX(D3DVECTOR(-1.0f, 0.0f, 0.0f), flame_normal, 0.01f, 0.99f);
    flame_quad[1] = D3DVERTEX(D3DVECTOR(-1.0f, 0.0f, 1.0f), flame_normal, 0.01f, 0.01f);
    flame_quad[2] = D3DVERTEX(D3DVECTOR(1.0f, 0.0f, 0.0f), flame_normal, 0.99f, 0.99f);
    flame_quad[3] = D3DVERTEX(D3DVECTOR(1.0f, 0.0f, 1.0f), flame_normal, 0.99f, 0.01f);
    glow_quad = new D3DVERTEX[4];
    const D3DVECTOR glow_normal(0.0f, 1.0f, 0.0f);
    glow_quad[0] = D3DVERTEX(D3DVECTOR(-1.0f, 1.0f, 0.0f), glow_normal, 0.01f, 0.01f);
    glow_quad[1] = D3DVERTEX(D3DVECTOR(-1.0f, -1.0f, 0.0f), glow_normal, 0.01f, 0.99f);
    glow_quad[2] = D3DVERTEX(D3DVECTOR(1.0f, 1.0f, 0.0f), glow_normal, 0.99f, 0.01f);
    glow_quad[3] = D3DVERTEX(D3DVECTOR(1.0f, -1.0f, 0.0f), glow_normal, 0.99f, 0.99f);

    flame_material = D3DMATERIAL7{};
    flame_material.diffuse = D3DCOLORVALUE{0.4f, 0.4f, 1.0f, 1.0f};
    flame_material.ambient = D3DCOLORVALUE{0.4f, 0.4f, 1.0f, 1.0f};
    flame_material.emissive = D3DCOLORVALUE{0.4f, 0.4f, 1.0f, 0.0f};
}

Ship::Ship(int32_t side_number, const char *pilot)
{
    // A null pilot becomes "", so this constructor never generates a name.
    Construct(side_number, pilot ? pilot : "");
}

Ship::Ship(int32_t side_number)
{
    Construct(side_number, nullptr);
}

Ship::~Ship()
{
    // Every buffer came from new[]. tag_quad may still be null, which delete[] accepts.
    delete[] flame_quad;
    flame_quad = nullptr;
    delete[] glow_quad;
    glow_quad = nullptr;
    delete[] tag_quad;
    tag_quad = nullptr;
    delete[] pilot_name;
    pilot_name = nullptr;
}

void Ship::UpdateWorldMatrix()
{
    ObjectFrame(world, position, position + forward, up);
}

D3DVECTOR Ship::SocketInWorld(const D3DVECTOR &socket) const
{
    // Without a template there are no sockets, so the ship's centre is used.
    if (!model)
        return position;
    D3DVECTOR out = position;
    TransformPoint(out, socket, world);
    return out;
}
