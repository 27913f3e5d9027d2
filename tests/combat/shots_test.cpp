/*
 * Drives the shot classes through their rules: the base Projectile's construction, ship and
 * asteroid hit tests, kill scoring and sparks; the plasma bolt's motion, fade, camera facing and
 * draw pass; the launch-sound count that torpedoes and missiles keep; torpedo smoke and expiry;
 * and missile homing, arming and retargeting. Each test builds shots directly, sets their public
 * fields and calls Update with explicit millisecond times, where the first call only starts the
 * clock. Results are read from the shot's fields, from the ships' damage and score, and from the
 * effects the fixture world collects, which cases empty with ClearList between rounds.
 */
#include <cmath>

#include "combat/asteroid.h"
#include "combat/missile.h"
#include "combat/plasma_bolt.h"
#include "combat/sprite_effect.h"
#include "combat/torpedo.h"
#include "combat/tuning.h"
#include "combat/shots_fixture.h"

namespace {

const D3DVECTOR ahead(0.0f, 0.0f, 1.0f);
const D3DVECTOR upward(0.0f, 1.0f, 0.0f);

// Casts an item of the world's effect list; every effect these tests read there is a SpriteEffect.
SpriteEffect *Effect(int32_t i)
{
    return static_cast<SpriteEffect *>(game_world.effects.GetItem(i));
}

using ProjectileTest = ShotsTest;

TEST_F(ProjectileTest, ConstructionNormalisesAndTakesTheOwnersIndex)
{
    TestShip *a = AddShip(0, D3DVECTOR(0, 0, 0));
    TestShip *b = AddShip(1, D3DVECTOR(0, 0, 0));
    // Direction (0,0,5) and up (0,3,0) come out as unit vectors; owner b sits at index 1 of the
    // ship list.
    Projectile shot(1, 2, 3, D3DVECTOR(0, 0, 5), D3DVECTOR(0, 3, 0), nullptr, b);
    ExpectNear(shot.dir, ahead);
    ExpectNear(shot.up, upward);
    ExpectNear(shot.pos, D3DVECTOR(1, 2, 3));
    ExpectNear(shot.prev_pos, D3DVECTOR(1, 2, 3));
    EXPECT_EQ(shot.owner_index, 1);
    EXPECT_EQ(shot.radius, 10.0f);
    // With no owner the index reads 0, which is also the first ship's index.
    Projectile stray(0, 0, 0, ahead, upward, nullptr, nullptr);
    EXPECT_EQ(stray.owner_index, 0);
    (void)a;
}

TEST_F(ProjectileTest, ShipHitTestCases)
{
    // The shot sits at the origin with radius 10 and the target has radius 20, so contact needs a
    // centre distance of at most 30: 30 hits and 30.01 misses. Own-ship cases move the shooter
    // onto the shot and vary owner_immunity_ms between 1000 and 0.
    struct Case {
        const char *what;
        float distance;
        bool own_ship;
        int32_t immunity;
        bool ship_dead;
        int32_t box_hit;
        bool hit;
    } cases[] = {
        {"sum of the radii counts", 30.0f, false, 1000, false, 1, true},
        {"just beyond the radii", 30.01f, false, 1000, false, 1, false},
        {"box test misses", 5.0f, false, 1000, false, 0, false},
        {"own ship while immune", 0.0f, true, 1000, false, 1, false},
        {"own ship after immunity", 0.0f, true, 0, false, 1, true},
        {"dead ship", 0.0f, false, 1000, true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestShip *shooter = AddShip(0, D3DVECTOR(0, 0, -500));
        TestShip *target = AddShip(1, D3DVECTOR(0, 0, c.distance), 1000);
        target->dead = c.ship_dead ? 1 : 0;
        target->box_hit = c.box_hit;
        Projectile shot(0, 0, 0, ahead, upward, nullptr, shooter);
        shot.damage = 7.0f;
        shot.owner_immunity_ms = c.immunity;
        TestShip *victim = c.own_ship ? shooter : target;
        if (c.own_ship)
            shooter->position = D3DVECTOR(0, 0, 0);
        shot.HitShip(victim);
        EXPECT_EQ(shot.dead, c.hit ? 1 : 0);
        // A hit deals the shot's full damage of 7; a miss leaves the victim untouched.
        EXPECT_EQ(victim->damage_taken, c.hit ? 7.0f : 0.0f);
        ClearList(game_world.ships);
        ClearList(game_world.effects);
    }
}

TEST_F(ProjectileTest, KillCredit)
{
    // The killer is on side 0. An enemy kill gives the killer +1, a friendly kill -1, a surviving
    // victim (500 health against 10 damage) nothing, and a suicide -1; the victim's own score
    // stays 0.
    struct Case {
        const char *what;
        int32_t victim_side;
        bool suicide;
        int32_t victim_hp;
        int32_t killer_score;
        int32_t victim_score;
    } cases[] = {
        {"enemy killed", 1, false, 5, 1, 0},
        {"friend killed", 0, false, 5, -1, 0},
        {"hit without kill", 1, false, 500, 0, 0},
        {"own missile", 0, true, 5, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestShip *killer = AddShip(0, D3DVECTOR(0, 0, 0), 100);
        TestShip *victim = c.suicide ? killer : AddShip(c.victim_side, D3DVECTOR(0, 0, 0), c.victim_hp);
        // Set again because in the suicide case the victim is the killer, built with 100 health.
        victim->health = c.victim_hp;
        Projectile shot(0, 0, 0, ahead, upward, nullptr, killer);
        shot.owner_immunity_ms = 0;
        shot.damage = 10.0f;
        shot.pos = D3DVECTOR(1, 0, 0);
        shot.HitShip(victim);
        EXPECT_EQ(shot.dead, 1);
        // The shot ends at the point of impact.
        ExpectNear(shot.prev_pos, D3DVECTOR(1, 0, 0));
        EXPECT_EQ(killer->score, c.killer_score);
        // In a suicide victim and killer are one ship, whose score was already checked.
        if (!c.suicide) {
            EXPECT_EQ(victim->score, c.victim_score);
        }
        ClearList(game_world.ships);
        ClearList(game_world.effects);
    }
}

TEST_F(ProjectileTest, AsteroidHitNeedsSphereBoxAndMesh)
{
    // Rock radius 50 scaled by 2, centred at z = 200, gives a 100-unit sphere; with the shot's
    // radius 10 a shot at z = 90 is exactly 110 away and hits, while 89.9 is 110.1 away and
    // misses. Box and mesh tests must pass as well.
    TestTemplate rock(50.0f);
    Asteroid asteroid(2.0f, 0, 0, 200, &rock);
    // One update before the hits; the box-matrix check below compares against asteroid.world as it
    // stands after it.
    asteroid.Update(40, nullptr);
    struct Case {
        const char *what;
        float z;
        int32_t box, mesh;
        bool hit;
    } cases[] = {
        {"inside all three", 150.0f, 1, 1, true},
        {"sphere edge: 2 x 50 + 10", 90.0f, 1, 1, true},
        {"outside the sphere", 89.9f, 1, 1, false},
        {"box misses", 150.0f, 0, 1, false},
        {"mesh misses", 150.0f, 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rock.box_hit = c.box;
        rock.mesh_hit = c.mesh;
        Projectile shot(0, 0, 0, ahead, upward, nullptr, nullptr);
        shot.prev_pos = D3DVECTOR(0, 0, 1);
        shot.pos = D3DVECTOR(0, 0, c.z);
        shot.HitAsteroid(&asteroid);
        EXPECT_EQ(shot.dead, c.hit ? 1 : 0);
        // A hit adds two spark effects; a miss adds none.
        EXPECT_EQ(game_world.effects.GetCount(), c.hit ? 2 : 0);
        if (c.hit) {
            // The box test gets the asteroid's own matrix; the sparks start
            // before the move.
            EXPECT_EQ(std::memcmp(&rock.box_matrix, &asteroid.world, sizeof(D3DMATRIX)), 0);
            ExpectNear(Effect(0)->position, D3DVECTOR(0, 0, 1));
        }
        ClearList(game_world.effects);
    }
}

TEST_F(ProjectileTest, SparksOneAtPrevPosAndOneOffAxis)
{
    // Repeated because spark size, animation and offset direction are random; 20 rounds sample
    // that range.
    for (int round = 0; round < 20; ++round) {
        Projectile shot(0, 0, 0, ahead, upward, nullptr, nullptr);
        shot.radius = 25.0f;
        shot.prev_pos = D3DVECTOR(10, 20, 30);
        shot.SpawnSparks(2, 1.0f);
        ASSERT_EQ(game_world.effects.GetCount(), 2);
        ExpectNear(Effect(0)->position, shot.prev_pos);
        const D3DVECTOR off = Effect(1)->position - shot.prev_pos;
        // The off-axis spark lies 0.8 of the shot's radius away: 25 × 0.8 = 20.
        EXPECT_NEAR(Magnitude(off), 25.0f * 0.8f, 1e-3f);
        // Components 1..3 before normalising: none is small beside another.
        const float lo = std::fmin(std::fabs(off.x), std::fmin(std::fabs(off.y), std::fabs(off.z)));
        const float hi = std::fmax(std::fabs(off.x), std::fmax(std::fabs(off.y), std::fabs(off.z)));
        EXPECT_GT(lo, 0.0f);
        // With each component drawn from 1 to 3 before normalising, no ratio exceeds 3, which also
        // keeps every component away from zero.
        EXPECT_LE(hi / lo, 3.0f + 1e-3f);
        for (int i = 0; i < 2; ++i) {
            EXPECT_GE(Effect(i)->radius, 10.0f);
            EXPECT_LE(Effect(i)->radius, 20.0f);
            // Indices 0 to 2 are the fixture's explosion animations.
            EXPECT_GE(Effect(i)->anim_index, 0);
            EXPECT_LE(Effect(i)->anim_index, 2);
            EXPECT_EQ(Effect(i)->frame_ms, debris_frame_ms);
        }
        ClearList(game_world.effects);
    }
}

TEST_F(ProjectileTest, SilentHitStillEndsAndSparks)
{
    // Sound is on and ready but no hit sample exists; the hit must still end the shot and make its
    // two sparks.
    sound_enabled = 1;
    sound_ready = 1;
    hit_sound_first = -1;
    Projectile shot(0, 0, 0, ahead, upward, nullptr, nullptr);
    shot.TakeDamage(123.0f);
    EXPECT_EQ(shot.dead, 1);
    EXPECT_EQ(game_world.effects.GetCount(), 2);
}

using BoltTest = ShotsTest;

TEST_F(BoltTest, ConstructionValues)
{
    // Colour (1, 1, 0) and kind 1; the square's corners sit at the radius, 40 units along z and
    // along x.
    PlasmaBolt bolt(0, 0, 0, ahead, upward, nullptr, nullptr, 1.0f, 1.0f, 0.0f, 1);
    EXPECT_EQ(bolt.weapon_kind, 1);
    EXPECT_EQ(bolt.damage, 10.0f);
    EXPECT_EQ(bolt.radius, 40.0f);
    EXPECT_EQ(bolt.flight_ms, 1500);
    EXPECT_EQ(bolt.fade_ms, 1500);
    EXPECT_EQ(bolt.material.emissive.r, 1.0f);
    EXPECT_EQ(bolt.material.emissive.b, 0.0f);
    EXPECT_EQ(bolt.material.diffuse.a, 1.0f);
    EXPECT_EQ(bolt.vertices[1].z, 40.0f);
    EXPECT_EQ(bolt.vertices[1].tv, 1.0f);
    EXPECT_EQ(bolt.vertices[2].x, 40.0f);
}

TEST_F(BoltTest, MotionWithTheTickCap)
{
    // Colour (0, 1, 0.5), which the fade test later sees halved.
    PlasmaBolt bolt(0, 0, 0, ahead, upward, nullptr, nullptr, 0, 1, 0.5f, 0);
    bolt.Update(1000, nullptr);
    ExpectNear(bolt.pos, D3DVECTOR(0, 0, 0)); // the first update does not move
    // 25 ms move the bolt 250 units, 10 per ms, and take 25 from flight_ms: 1500 → 1475.
    bolt.Update(1025, nullptr);
    ExpectNear(bolt.pos, D3DVECTOR(0, 0, 250));
    EXPECT_EQ(bolt.flight_ms, 1475);
    bolt.Update(1025, nullptr); // unchanged time: nothing
    ExpectNear(bolt.pos, D3DVECTOR(0, 0, 250));
    // The 1000 ms gap moves the bolt only 600 units, the 60 ms the cap allows, while flight_ms
    // drops the full 1000: 1475 → 475; prev_pos keeps the position before this move.
    bolt.Update(2025, nullptr); // capped at 1.5 ticks, timer takes it all
    ExpectNear(bolt.pos, D3DVECTOR(0, 0, 850));
    ExpectNear(bolt.prev_pos, D3DVECTOR(0, 0, 250));
    EXPECT_EQ(bolt.flight_ms, 475);
}

TEST_F(BoltTest, FadeStartsAfterTheCrossingAndEndsTheBolt)
{
    PlasmaBolt bolt(0, 0, 0, ahead, upward, nullptr, nullptr, 0, 1, 0.5f, 0);
    bolt.Update(1000, nullptr);
    // Ten ms left, so the next 25 ms step overshoots to -15 and the fade only begins on the step
    // after.
    bolt.flight_ms = 10;
    bolt.Update(1025, nullptr);
    EXPECT_EQ(bolt.flight_ms, -15);
    EXPECT_EQ(bolt.fade_ms, 1500);
    // From 775 a 25 ms step leaves 750, half of 1500, so damage 10 → 5 and the colour's green 1
    // and blue 0.5 halve to 0.5 and 0.25.
    bolt.fade_ms = 775;
    bolt.Update(1050, nullptr);
    EXPECT_EQ(bolt.fade_ms, 750);
    EXPECT_NEAR(bolt.damage, 5.0f, 1e-4f);
    EXPECT_NEAR(bolt.material.emissive.g, 0.5f, 1e-4f);
    EXPECT_NEAR(bolt.material.emissive.b, 0.25f, 1e-4f);
    EXPECT_EQ(bolt.dead, 0);
    // 20 ms of fade left against a 25 ms step: the fade runs out and the bolt dies.
    bolt.fade_ms = 20;
    bolt.Update(1075, nullptr);
    EXPECT_EQ(bolt.dead, 1);
}

TEST_F(BoltTest, FacesTheCameraAlsoStraightAbove)
{
    // The last two eyes lie straight above and below the bolt, along its up vector; the facing
    // must still give a finite normal there.
    for (D3DVECTOR eye : {D3DVECTOR(300, 200, -900), D3DVECTOR(0, 700, 0), D3DVECTOR(0, -700, 0)}) {
        game_world.camera.eye = eye;
        PlasmaBolt bolt(0, 0, 0, ahead, upward, nullptr, nullptr, 0, 1, 0.5f, 0);
        bolt.Update(1000, nullptr);
        // The square's normal is its local y axis mapped by the world matrix, with the translation
        // removed.
        const D3DVECTOR normal = Apply(upward, bolt.world) - Apply(D3DVECTOR(0, 0, 0), bolt.world);
        ASSERT_TRUE(std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z));
        EXPECT_NEAR(AngleBetween(normal, eye), 0.0f, 1e-3f);
    }
}

TEST_F(BoltTest, DrawsInTheBlendedPassOnlyWhenVisible)
{
    ViewDevice device;
    bolt_texture = 35;
    PlasmaBolt bolt(0, 0, 0, ahead, upward, nullptr, nullptr, 0, 1, 0.5f, 0);
    bolt.Update(1000, &device);
    bolt.Draw(&device);
    // The opaque pass issues no device calls at all; the bolt draws only in the transparent pass.
    EXPECT_EQ(device.calls.size(), 0u);
    bolt.DrawTransparent(&device);
    ASSERT_EQ(device.Draws(), 1);
    EXPECT_EQ(device.Find("draw ")[0].line, "draw TRIANGLESTRIP 0x112 n=4");
    EXPECT_EQ(device.Find("draw ")[0].vertices, bolt.vertices);
    EXPECT_EQ(device.Find("texture0=")[0].line, "texture0=tex35");

    device.calls.clear();
    // With this status the query reports the bolt out of view and nothing is drawn.
    device.status = 0x1000;
    bolt.DrawTransparent(&device);
    EXPECT_EQ(device.Draws(), 0);
    // Out of view it still moves.
    bolt.Update(1025, &device);
    ExpectNear(bolt.pos, D3DVECTOR(0, 0, 250));
    bolt_texture = -1;
}

using LaunchSoundTest = ShotsTest;

TEST_F(LaunchSoundTest, TorpedoesCountTheirLaunchSoundUpToTheLimit)
{
    sound_enabled = 1;
    sound_ready = 1;
    // One below the limit of 30: the first torpedo takes the last slot, the second finds none and
    // does not count.
    shot_sounds_playing = 29;
    Torpedo *first = new Torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
    EXPECT_EQ(first->sound_counted, 1);
    EXPECT_EQ(shot_sounds_playing, 30);
    Torpedo *second = new Torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
    EXPECT_EQ(second->sound_counted, 0);
    EXPECT_EQ(shot_sounds_playing, 30);
    // Only a torpedo that counted its sound gives it back when deleted.
    delete second;
    EXPECT_EQ(shot_sounds_playing, 30);
    delete first;
    EXPECT_EQ(shot_sounds_playing, 29);
}

TEST_F(LaunchSoundTest, NoCountWithoutSoundOrSample)
{
    for (int variant = 0; variant < 3; ++variant) {
        // Variant 0 has sound off, 1 sound not ready, 2 no fire sample; any one of them stops the
        // count.
        sound_enabled = variant != 0;
        sound_ready = variant != 1;
        fire_sound_first = variant == 2 ? -1 : 0;
        Torpedo torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
        EXPECT_EQ(torpedo.sound_counted, 0);
        EXPECT_EQ(shot_sounds_playing, 0);
    }
}

TEST_F(LaunchSoundTest, MissileWithoutEnemyDiesSilentlyAndReleasesItsCount)
{
    sound_enabled = 1;
    sound_ready = 1;
    TestShip *owner = AddShip(0, D3DVECTOR(0, 0, 0));
    // The owner is the only ship and is on side 0, so there is no enemy to target: the missile is
    // dead at once, yet its launch sound was counted, and it makes no sparks.
    Missile *missile = new Missile(0, 0, 0, ahead, upward, nullptr, owner, 0);
    EXPECT_EQ(missile->dead, 1);
    EXPECT_EQ(shot_sounds_playing, 1);
    EXPECT_EQ(game_world.effects.GetCount(), 0); // no sparks
    game_world.projectiles.Add(missile);
    // Frame then sees a 25 ms step and removes the dead missile, whose deletion releases the
    // count; the time is reset afterwards for later tests.
    game_world.last_frame_time = 1000;
    RecordingDevice device;
    game_world.Frame(1025, &device);
    EXPECT_EQ(game_world.projectiles.GetCount(), 0);
    EXPECT_EQ(shot_sounds_playing, 0);
    game_world.last_frame_time = 0;
}

using TorpedoTest = ShotsTest;

TEST_F(TorpedoTest, ConstructionFromTheRocketTemplate)
{
    Torpedo torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
    EXPECT_EQ(torpedo.model, rocket);
    EXPECT_EQ(torpedo.weapon_kind, 2);
    EXPECT_EQ(torpedo.radius, 8.0f);
    EXPECT_EQ(torpedo.effect_size, 28.0f);
    EXPECT_EQ(torpedo.damage, 100.0f);
    EXPECT_EQ(torpedo.flight_ms, 5000);
}

TEST_F(TorpedoTest, PuffsInFiveOfSixSteps)
{
    Torpedo torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
    torpedo.Update(1000, nullptr);
    EXPECT_EQ(game_world.effects.GetCount(), 0);
    ExpectNear(torpedo.pos, D3DVECTOR(0, 0, 0));
    // The torpedo moves 125 units per 25 ms step; puffs come on five steps, then one is skipped.
    const int expected[12] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0};
    for (int k = 0; k < 12; ++k) {
        const int before = game_world.effects.GetCount();
        torpedo.Update(1000 + 25 * (k + 1), nullptr);
        EXPECT_EQ(game_world.effects.GetCount() - before, expected[k]) << "step " << k;
    }
    // Puffs leave from the engine socket, behind the torpedo; the last one
    // came with the step before the last.
    SpriteEffect *puff = Effect(game_world.effects.GetCount() - 1);
    // After 12 steps the torpedo is at 1500; the last puff came with step 11, when it stood at
    // 1375, and left from the socket 5 further back: 1500 − 125 − 5 = 1370.
    ExpectNear(puff->position, torpedo.pos + D3DVECTOR(0, 0, -125 - 5));
    EXPECT_GE(puff->anim_index, 3);
    EXPECT_LE(puff->anim_index, 5);
    // Puff size is 0.4 of effect_size: 0.4 × 28 = 11.2; animations 3 to 5 are smoke.
    EXPECT_NEAR(puff->radius, 0.4f * 28.0f, 1e-4f);
    EXPECT_EQ(puff->base_color[0], 1.0f);
    EXPECT_GE(puff->base_color[1], 0.6f);
    EXPECT_LE(puff->base_color[1], 0.8f);
    ExpectNear(torpedo.pos, D3DVECTOR(0, 0, 12 * 125.0f));
}

TEST_F(TorpedoTest, ExplodesTheUpdateAfterItsFlightRanOut)
{
    Torpedo torpedo(0, 0, 0, ahead, upward, nullptr, nullptr);
    torpedo.Update(1000, nullptr);
    // 20 ms left: the next step takes it to -5 but the torpedo survives that update and explodes
    // on the one after.
    torpedo.flight_ms = 20;
    torpedo.Update(1025, nullptr);
    EXPECT_EQ(torpedo.dead, 0);
    ClearList(game_world.effects);
    torpedo.Update(1050, nullptr);
    EXPECT_EQ(torpedo.dead, 1);
    // Three sparks and this update's puff.
    EXPECT_EQ(game_world.effects.GetCount(), 4);
    // The first spark is at z = 125, where the 1025 update left the torpedo.
    ExpectNear(Effect(0)->position, D3DVECTOR(0, 0, 125));
}

TEST_F(TorpedoTest, DrawsTheSharedModelWithItsOwnMatrix)
{
    ViewDevice device;
    // Flying along +x from the origin, so the draw matrix carries no translation and maps +z onto
    // +x.
    Torpedo torpedo(0, 0, 0, D3DVECTOR(1, 0, 0), upward, nullptr, nullptr);
    torpedo.Update(1000, &device);
    torpedo.Draw(&device);
    ASSERT_EQ(rocket->renders, 1);
    // The model's +z points along the flight direction.
    ExpectNear(Apply(ahead, rocket->drawn_with), D3DVECTOR(1, 0, 0));
    // Reported out of view: no render, and no transparent draw either.
    device.status = 0x00100000;
    torpedo.Draw(&device);
    EXPECT_EQ(rocket->renders, 1);
    torpedo.DrawTransparent(&device);
    EXPECT_EQ(device.Draws(), 0);
}

using MissileTest = ShotsTest;

TEST_F(MissileTest, HomingTurnsByAFixedAngleOrSnaps)
{
    // The fixed turn per update is atan(20/200), about 0.0997 rad, and the first three cases show
    // it does not depend on elapsed time (5, 25 or 200 ms). A target only atan(50/1000), about
    // 0.05 rad, off the nose is within one step and the direction snaps onto it; a target dead
    // astern gives no turn.
    const float step = std::atan(20.0f / 200.0f);
    struct Case {
        const char *what;
        D3DVECTOR target;
        int32_t elapsed;
        float turned; // angle between the old and the new direction
    } cases[] = {
        {"far to the side", D3DVECTOR(5000, 0, 100), 25, step},
        {"far to the side, short step", D3DVECTOR(5000, 0, 100), 5, step},
        {"far to the side, long step", D3DVECTOR(5000, 0, 100), 200, step},
        {"above", D3DVECTOR(0, 4000, 10), 25, step},
        {"slightly off the nose", D3DVECTOR(50, 0, 1000), 25, std::atan(50.0f / 1000.0f)},
        {"straight behind", D3DVECTOR(0, 0, -1000), 25, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestShip *enemy = AddShip(1, c.target);
        Missile missile(0, 0, 0, ahead, upward, enemy, nullptr, 0);
        missile.Update(1000, nullptr);
        ExpectNear(missile.dir, ahead);
        missile.Update(1000 + c.elapsed, nullptr);
        EXPECT_NEAR(AngleBetween(missile.dir, ahead), c.turned, 1e-3f);
        // The up vector is kept unit length and perpendicular to the new direction.
        EXPECT_NEAR(DotProduct(missile.up, missile.dir), 0.0f, 1e-4f);
        EXPECT_NEAR(Magnitude(missile.up), 1.0f, 1e-4f);
        ClearList(game_world.ships);
        ClearList(game_world.effects);
    }
}

TEST_F(MissileTest, TurnsTowardTheTargetsSide)
{
    // Target on -x, 90° off the nose: the angle to it must fall on every step and the missile end
    // up heading toward -x.
    TestShip *enemy = AddShip(1, D3DVECTOR(-3000, 0, 0));
    Missile missile(0, 0, 0, ahead, upward, enemy, nullptr, 0);
    missile.Update(1000, nullptr);
    float last = AngleBetween(missile.dir, enemy->position - missile.pos);
    for (int k = 1; k <= 10; ++k) {
        missile.Update(1000 + 25 * k, nullptr);
        const float now = AngleBetween(missile.dir, enemy->position - missile.pos);
        EXPECT_LT(now, last);
        last = now;
    }
    EXPECT_LT(missile.dir.x, 0.0f);
}

TEST_F(MissileTest, OwnerIsSafeOnlyWhileArming)
{
    // After 400 ms of 25 ms updates the owner is still safe; after 600 it is not. The owner is
    // moved onto the missile so distance never decides, and its 20 health dies to the hit.
    for (int32_t after : {400, 600}) {
        SCOPED_TRACE(after);
        TestShip *owner = AddShip(0, D3DVECTOR(0, 0, 0), 20);
        TestShip *enemy = AddShip(1, D3DVECTOR(0, 0, 100000));
        Missile missile(0, 0, 0, ahead, upward, enemy, owner, 0);
        for (int32_t t = 0; t <= after; t += 25)
            missile.Update(1000 + t, nullptr);
        owner->position = missile.pos;
        missile.HitShip(owner);
        if (after == 400) {
            EXPECT_EQ(missile.dead, 0);
            EXPECT_EQ(owner->damage_taken, 0.0f);
        } else {
            EXPECT_EQ(missile.dead, 1);
            EXPECT_EQ(owner->dead, 1);
            EXPECT_EQ(owner->score, -1); // a suicide
        }
        ClearList(game_world.ships);
        ClearList(game_world.effects);
    }
}

TEST_F(MissileTest, DeadOrRemovedTargetWithoutOtherEnemyExplodes)
{
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "target left the ship list" : "target died");
        TestShip *enemy = AddShip(1, D3DVECTOR(0, 0, 3000));
        Missile missile(0, 0, 0, ahead, upward, enemy, nullptr, 0);
        missile.Update(1000, nullptr);
        if (variant == 0) {
            enemy->dead = 1;
        } else {
            // The ship is gone; the missile must not follow the stale pointer.
            game_world.ships.Remove(enemy);
            delete enemy;
        }
        const D3DVECTOR where = missile.pos;
        missile.Update(1025, nullptr);
        EXPECT_EQ(missile.dead, 1);
        ExpectNear(missile.pos, where); // explodes where it is
        // Three sparks mark the explosion.
        EXPECT_EQ(game_world.effects.GetCount(), 3);
        ClearList(game_world.ships);
        ClearList(game_world.effects);
    }
}

TEST_F(MissileTest, TakesTheNearestLivingEnemyWhenTheTargetDies)
{
    TestShip *first = AddShip(1, D3DVECTOR(0, 0, 3000));
    TestShip *second = AddShip(1, D3DVECTOR(0, 0, 5000));
    // The missile's choice is the match's: the nearest living enemy.
    ASSERT_EQ(game_world.FindNearestEnemy(0, D3DVECTOR(0, 0, 0)), first);
    // With no target given, the constructor picks the nearest living enemy.
    Missile missile(0, 0, 0, ahead, upward, nullptr, nullptr, 0);
    EXPECT_EQ(missile.target, first);
    missile.Update(1000, nullptr);
    first->dead = 1;
    // The dead first target is replaced by the next nearest living enemy, and the missile flies
    // on.
    missile.Update(1025, nullptr);
    EXPECT_EQ(missile.dead, 0);
    EXPECT_EQ(missile.target, second);
}

} // namespace
