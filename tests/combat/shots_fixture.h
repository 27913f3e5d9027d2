// What the shot, asteroid, effect and marker tests share: a match with
// animation records, a rocket template, controllable ships and templates,
// and a device whose sphere visibility answer a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "combat/projectile.h"
#include "combat/settings.h"
#include "combat/ship.h"
#include "combat/world.h"
#include "engine/anim_desc.h"
#include "engine/app.h"
#include "engine/asset_indices.h"
#include "engine/globals.h"
#include "engine/recording_device.h"
#include "engine/texture_surface.h"
#include "platform/d3dutil.h"

// Answers sphere visibility with `status`.
class ViewDevice : public RecordingDevice {
public:
    // Written into the caller's results slot by every sphere-visibility query; tests leave it 0
    // when they expect a draw and set other values to see drawing skipped while updates go on.
    DWORD status = 0;
    HRESULT ComputeSphereVisibility(LPD3DVECTOR, LPD3DVALUE, DWORD, DWORD, LPDWORD results) override
    {
        // A null results pointer is tolerated: nothing is written, but the query is still noted.
        if (results)
            *results = status;
        // Logged so tests can tell the query took place.
        Note("spherevisibility");
        return D3D_OK;
    }
    // Counts the logged calls that Find returns for the "draw " prefix.
    int Draws() const { return static_cast<int>(Find("draw ").size()); }
};

// A ship whose box test and damage the test controls.
class TestShip : public Ship {
public:
    // The base constructor gets only the side; position, a radius of 20 and health are set
    // afterwards, so a shot of radius 10 touches this ship out to a centre distance of 30.
    TestShip(int32_t side_number, D3DVECTOR where, int32_t hp = 100) : Ship(side_number)
    {
        position = where;
        radius = 20.0f;
        health = hp;
        dead = 0;
    }
    // Keeps the exact float total in damage_taken but truncates each amount into health: 7.5
    // damage on 100 health leaves 93. Health reaching exactly 0 also kills.
    void TakeDamage(float amount) override
    {
        damage_taken += amount;
        health -= static_cast<int32_t>(amount);
        if (health <= 0)
            dead = 1;
    }
    // Ignores its arguments: counts the call and answers box_hit.
    int32_t HitsBox(D3DMATRIX, D3DVECTOR, float) override
    {
        ++box_tests;
        return box_hit;
    }
    float damage_taken = 0.0f;
    int box_tests = 0;
    // 1 by default, so the box test passes unless a case clears it.
    int32_t box_hit = 1;
};

// A model template that notes the matrix it is drawn with and answers the
// hit tests as told.
class TestTemplate : public SceneNode {
public:
    explicit TestTemplate(float r) { radius = r; }
    // Keeps the parent matrix for later checks; the note is logged only when the device is a
    // RecordingDevice.
    void RenderTree(int32_t, D3DMATRIX parent, IDirect3DDevice7 *device) override
    {
        drawn_with = parent;
        ++renders;
        if (RecordingDevice *rec = dynamic_cast<RecordingDevice *>(device))
            rec->Note("render template");
    }
    // Stores the matrix so a test can compare it with the asteroid's world matrix.
    int32_t HitsBox(D3DMATRIX parent, D3DVECTOR, float) override
    {
        box_matrix = parent;
        return box_hit;
    }
    int32_t HitsMesh(D3DMATRIX, D3DVECTOR) override { return mesh_hit; }
    D3DMATRIX drawn_with{};
    D3DMATRIX box_matrix{};
    int renders = 0;
    int32_t box_hit = 1;
    int32_t mesh_hit = 1;
};

// Row vector times a D3D matrix with w = 1: the 3x3 part plus the _41.._43 translation.
// Subtracting Apply of the origin removes the translation and leaves a mapped direction.
inline D3DVECTOR Apply(const D3DVECTOR &p, const D3DMATRIX &m)
{
    return D3DVECTOR(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                     p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

inline void ExpectNear(const D3DVECTOR &a, const D3DVECTOR &b, float eps = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Angle in radians; the cosine is clamped because rounding can push it just past ±1, where acos
// returns NaN. A zero-length input divides by zero.
inline float AngleBetween(const D3DVECTOR &a, const D3DVECTOR &b)
{
    float c = DotProduct(a, b) / (Magnitude(a) * Magnitude(b));
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    return std::acos(c);
}

class ShotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3DUtil_SetIdentityMatrix(identity_matrix);
        texture_surface_hook = FakeTextureSurface;
        // Animations 0-2 explosions, 3-5 smoke, 6 the shock wave; 16 frames
        // each, the textures of animation k from 100 + 20 k.
        for (int k = 0; k < 7; ++k) {
            // Animation 2 thus starts at texture 140 and animation 6 at 220. anim_list keeps
            // pointers into the fixture's own array, so TearDown clears the list before the array
            // goes.
            anims[k] = AnimDesc{"anim", 0, 16, 1, 100 + 20 * k, 0};
            anim_list.Add(&anims[k]);
        }
        // Radius 8 becomes the torpedo's radius, and the engine socket at z = -5 puts smoke puffs
        // 5 units behind the torpedo's position.
        rocket = new TestTemplate(8.0f);
        rocket->main_engine_pos[0] = D3DVECTOR(0.0f, 0.0f, -5.0f);
        rocket_model_index = model_list.Add(rocket);
        // Sound is saved and switched off so constructors count no launch sounds unless a test
        // turns sound on; TearDown restores it.
        saved_sound_enabled = sound_enabled;
        sound_enabled = 0;
        sound_ready = 0;
        fire_sound_first = 0;
        // Nonnegative sample indices, so a test that enables sound reaches the counting path;
        // tests set -1 where no sample should exist.
        hit_sound_first = 3;
        shot_sounds_playing = 0;
        game_world.camera.eye = D3DVECTOR(0.0f, 0.0f, -4000.0f);
    }
    // Frees everything the world lists hold, then the rocket, then resets the globals so each test
    // starts from the same state.
    void TearDown() override
    {
        ClearList(game_world.effects);
        ClearList(game_world.explosions);
        ClearList(game_world.projectiles);
        ClearList(game_world.ships);
        model_list.Remove(rocket);
        delete rocket;
        rocket_model_index = -1;
        anim_list.Clear();
        texture_surface_hook = nullptr;
        sound_enabled = saved_sound_enabled;
        sound_ready = 0;
        fire_sound_first = -1;
        hit_sound_first = -1;
        shot_sounds_playing = 0;
    }
    // Every item must be a heap-allocated SceneNode; all items are deleted first and the list
    // emptied after, so no deleted pointer stays listed.
    static void ClearList(TListMy &list)
    {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            delete static_cast<SceneNode *>(list.GetItem(i));
        list.Clear();
    }
    // The index Add returns is stored on the ship as list_index.
    TestShip *AddShip(int32_t side, D3DVECTOR where, int32_t hp = 100)
    {
        TestShip *ship = new TestShip(side, where, hp);
        ship->list_index = game_world.ships.Add(ship);
        return ship;
    }

    AnimDesc anims[7];
    TestTemplate *rocket = nullptr;
    int32_t saved_sound_enabled = 1;
};
