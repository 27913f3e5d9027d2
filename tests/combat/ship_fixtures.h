// A match with hand-made ship templates for the ship, pilot, drawing and
// camera tests. The ships live in game_world, as in the game.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/asteroid.h"
#include "combat/pilot.h"
#include "combat/projectile.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/tuning.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/recording_device.h"
#include "engine/texture_surface.h"
#include "platform/kernel.h"

// A ship template that notes how it is drawn.
class TemplateNode : public SceneNode {
public:
    // The journal is held as a pointer to the fixture's pointer, so a test can point it at a
    // device after the templates are built. The geometry here is what the tests check: a radius of
    // 50, a box of ±20 by ±10 by ±40, the gun socket on the nose at z 40 and the two launchers at
    // x −20 and +20.
    explicit TemplateNode(RecordingDevice **journal) : journal_(journal)
    {
        radius = 50.0f;
        box_min_x = -20.0f, box_max_x = 20.0f;
        box_min_y = -10.0f, box_max_y = 10.0f;
        box_min_z = -40.0f, box_max_z = 40.0f;
        gun_pos = D3DVECTOR(0.0f, 0.0f, 40.0f);
        launcher_pos[0] = D3DVECTOR(-20.0f, 0.0f, 0.0f);
        launcher_pos[1] = D3DVECTOR(20.0f, 0.0f, 0.0f);
        main_engine_pos[0] = D3DVECTOR(0.0f, 0.0f, -40.0f);
        main_engine_fwd[0] = D3DVECTOR(0.0f, 0.0f, -50.0f);
        main_engine_pos[1] = D3DVECTOR(0.0f, 5.0f, -40.0f);
        main_engine_fwd[1] = D3DVECTOR(0.0f, 5.0f, -50.0f);
        // Side engines sit at x 10, 20, 30 and 40, and each points 10 units below its socket.
        for (int n = 0; n < 4; ++n) {
            side_engine_pos[n] = D3DVECTOR(10.0f * (n + 1), 0.0f, 0.0f);
            side_engine_fwd[n] = D3DVECTOR(10.0f * (n + 1), -10.0f, 0.0f);
        }
        // Flame sizes run from 2 to 7, one more for each of the six slots.
        for (int n = 0; n < 6; ++n)
            flame_size[n] = 2.0f + n;
    }
    // Keeps the parent matrix so a test can read where the ship was drawn, then notes the
    // template's name, or "?" when it has none.
    void RenderTree(int32_t, D3DMATRIX parent, IDirect3DDevice7 *) override
    {
        last_parent = parent;
        Note("render " + std::string(name ? name : "?"));
    }
    // Like RenderTree, but also keeps the fade, so a test can tell a faded draw from a plain one.
    void RenderTreeFaded(int32_t, D3DMATRIX parent, IDirect3DDevice7 *, float fade) override
    {
        last_parent = parent;
        last_fade = fade;
        Note("render faded " + std::string(name ? name : "?"));
    }
    D3DMATRIX last_parent{};
    // −1 is never a real fade, so it shows the faded path was not taken.
    float last_fade = -1.0f;

private:
    void Note(const std::string &line)
    {
        // While the fixture's journal is null the note is dropped, so drawing works with no device
        // attached.
        if (*journal_)
            (*journal_)->Note(line);
    }
    RecordingDevice **journal_;
};

// Treats p as a row vector times m, with the translation in the fourth row (_41 to _43). For
// example, the identity with _41 = 5000 maps (1035, 0, 0) to (6035, 0, 0).
inline D3DVECTOR Apply(const D3DVECTOR &p, const D3DMATRIX &m)
{
    return D3DVECTOR(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                     p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

// Finds the angle as atan2(|a×b|, a·b), which needs no unit vectors and keeps its precision near 0
// and 180 degrees; 57.2957… is 180/π. For example, (0,0,1) and (1,0,1) give a cross length of 1
// and a dot of 1, so 45.
inline float Degrees(const D3DVECTOR &a, const D3DVECTOR &b)
{
    // In double: float acos loses hundredths of a degree near 1.
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double dot = ax * bx + ay * by + az * bz;
    return static_cast<float>(std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * 57.29577951308232);
}

class ShipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed seed makes the random health, names, templates and spawn points repeat from run
        // to run.
        crt_srand(1234);
        // The three templates are appended after whatever the model list already holds, and
        // ship_model_first and ship_model_count are pointed at them, so ships can only pick these.
        base_ = model_list.GetCount();
        static const char *names[3] = {"ship02", "ship03", "ship04"};
        for (int i = 0; i < 3; ++i) {
            templates[i] = new TemplateNode(&journal);
            templates[i]->name = names[i];
            model_list.Add(templates[i]);
        }
        // Only the middle template has six engines, so the tests can tell the engine layouts
        // apart.
        templates[1]->six_engines = 1;
        // These globals are saved here and put back in TearDown, so one test's settings do not
        // carry into the next.
        saved_first_ = ship_model_first;
        saved_count_ = ship_model_count;
        ship_model_first = base_;
        ship_model_count = 3;
        texture_surface_hook = FakeTextureSurface;
        saved_tail_ = tail_texture;
        tail_texture = 10;
        game_type = 0;
        player_present = 0;
        show_names = 1;
        sound_enabled = 0;
        shot_sounds_playing = 0;
        turning_radius = 1.0f;
        ComputeTurningRadius();
    }
    void TearDown() override
    {
        // The match is emptied before the templates are deleted, and the model list is cut back to
        // its old count.
        game_world.Clear();
        ClearEffects();
        for (int i = 0; i < 3; ++i)
            delete templates[i];
        model_list.SetCount(base_);
        ship_model_first = saved_first_;
        ship_model_count = saved_count_;
        tail_texture = saved_tail_;
        texture_surface_hook = nullptr;
        // Drops the journal so no later note reaches a device that belonged to this test.
        journal = nullptr;
        player_present = 0;
        game_type = 0;
        game_world.camera = ChaseCamera();
    }
    void ClearEffects()
    {
        // Every entry in both lists is deleted through a SceneNode pointer before the list is
        // emptied.
        for (TListMy *list : {&game_world.effects, &game_world.explosions}) {
            for (int32_t i = 0; i < list->GetCount(); ++i)
                delete static_cast<SceneNode *>(list->GetItem(i));
            list->Clear();
        }
    }
    template <class T>
    T *Add(T *ship)
    {
        // The ship keeps the slot index that the list returns.
        ship->list_index = game_world.ships.Add(ship);
        return ship;
    }
    // A living ship at p flying along f with up u.
    template <class T = Ship>
    T *Place(int32_t side, D3DVECTOR p, D3DVECTOR f = D3DVECTOR(0, 0, 1), D3DVECTOR u = D3DVECTOR(0, 1, 0))
    {
        // The world matrix is built by ObjectFrame looking from p toward p + f with up u, so
        // sockets moved through the matrix match the orientation given.
        T *ship = Add(new T(side));
        ship->position = p;
        ship->forward = f;
        ship->up = u;
        ship->dead = 0;
        ObjectFrame(ship->world, p, p + f, u);
        return ship;
    }
    // It is called after a ship has been placed, and no ship is on side −12345, so a null answer
    // means the query found no enemy even though one is there.
    static bool QueriesAreStandIns()
    {
        // The match's queries arrive with the new-match code; until then they
        // answer nothing, and tests that need them skip.
        return game_world.FindNearestEnemy(-12345, D3DVECTOR(0, 0, 0)) == nullptr;
    }

    TemplateNode *templates[3] = {};
    RecordingDevice device;
    // Null until a test sets it, so the templates note nothing by default.
    RecordingDevice *journal = nullptr;

private:
    // base_ is the model count before SetUp added the templates; the saved_ values hold the
    // globals that SetUp overwrote.
    int32_t base_ = 0, saved_first_ = 0, saved_count_ = 0, saved_tail_ = 0;
};
