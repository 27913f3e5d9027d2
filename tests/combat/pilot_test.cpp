/*
 * Drives AiShip::Update through the shared ship fixture: each test places ships in the game world,
 * calls Update with rising millisecond times and checks the fields it leaves behind. These cover
 * the death and fade-in respawn, turning toward the centre, the jet-input ramp, asteroid dodging,
 * firing and target replacement. Heading turns and jet inputs move a fixed amount per call
 * whatever the elapsed time, while the dodge hold counts down in milliseconds.
 */
#include "combat/plasma_bolt.h"
#include "combat/ship_fixtures.h"
#include "engine/app.h"

namespace {

using PilotTest = ShipTest;

TEST_F(PilotTest, ADeadPilotRevivesOnThe81stStepFadingIn)
{
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, 0));
    // A first live update comes before the kill, so the death steps below have an earlier time to
    // measure from.
    ship->Update(1000, nullptr);
    // Damage equal to the ship's whole health is what kills it here.
    ship->TakeDamage(static_cast<float>(ship->health));
    ASSERT_EQ(ship->dead, 1);
    EXPECT_EQ(ship->target, nullptr);
    EXPECT_EQ(ship->dodge_ms, -1);
    const D3DVECTOR spawn = ship->position;
    int t = 1000;
    // Eighty 25 ms steps keep the ship dead. The fade rises 1/80 = 0.0125 a step and reaches 1 on
    // the 80th, with respawn_ms at 0 and the ship already back at its spawn point. Only the 81st
    // update brings it alive.
    for (int step = 1; step <= 80; ++step) {
        t += 25;
        ship->Update(t, nullptr);
        EXPECT_EQ(ship->dead, 1) << step;
        if (step == 1) {
            EXPECT_NEAR(ship->fade, 0.0125f, 1e-6f);
        }
    }
    EXPECT_EQ(ship->respawn_ms, 0);
    EXPECT_FLOAT_EQ(ship->fade, 1.0f);
    EXPECT_EQ(ship->position, spawn);
    ship->Update(t + 25, nullptr);
    EXPECT_EQ(ship->dead, 0);
}

TEST_F(PilotTest, WithoutEnemiesAPilotTurnsTowardTheCentreAndHoldsFire)
{
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, -5000), D3DVECTOR(1, 0, 0));
    // Same team as the pilot, so it is never taken as a target and the pilot falls back to
    // steering for the origin.
    Place(0, D3DVECTOR(0, 0, -3000), D3DVECTOR(0, 0, -1)); // a friend
    // Timers cleared so that holding fire can only come from having no target, not from reloading.
    ship->missile_ms = 0;
    ship->launcher_ms[0] = 0;
    D3DVECTOR before = ship->forward;
    ship->Update(1000, nullptr);
    // A full turn step toward the origin, which lies to the ship's left.
    EXPECT_NEAR(Degrees(before, ship->forward), 1.1458f, 1e-3f);
    EXPECT_GT(ship->forward.z, 0.0f);
    EXPECT_EQ(ship->target, nullptr);
    EXPECT_EQ(ship->fire, 0);
    EXPECT_EQ(game_world.projectiles.GetCount(), 0);
    // Steps 100 ms apart still turn exactly 1.1458 degrees (0.02 rad), so the turn is per call and
    // does not scale with time.
    for (int i = 1; i < 5; ++i) {
        before = ship->forward;
        ship->Update(1000 + 100 * i, nullptr);
        EXPECT_NEAR(Degrees(before, ship->forward), 1.1458f, 1e-3f); // whatever the step's length
    }
}

TEST_F(PilotTest, AnAimPointWithinOneDegreeIsTakenAtOnce)
{
    // 0.8 degrees off the origin.
    const D3DVECTOR f = Normalize(D3DVECTOR(0.014f, 0, 1));
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, -5000), f);
    ship->Update(1000, nullptr);
    EXPECT_NEAR(Degrees(ship->forward, D3DVECTOR(0, 0, 1)), 0.0f, 1e-3f);
    // x stays 0, so the heading snapped onto the origin before the ship moved along it.
    EXPECT_NEAR(ship->position.x, 0.0f, 1e-3f);
}

TEST_F(PilotTest, SteeringJetInputsChangeAtOneTenthPerTick)
{
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, -5000), D3DVECTOR(-1, 0, 0));
    // The origin lies to the right: the wanted yaw is +1.
    ship->yaw = -1.0f;
    // Twenty updates 40 ms apart raise yaw from -1 by 0.1 each to +1. The origin is level with the
    // ship, so pitch stays 0. The 21st update shows yaw held at +1 and not overshooting.
    for (int k = 1; k <= 20; ++k) {
        ship->Update(1000 + 40 * (k - 1), nullptr);
        EXPECT_NEAR(ship->yaw, -1.0f + 0.1f * k, 1e-4f) << k;
        EXPECT_NEAR(ship->pitch, 0.0f, 1e-4f);
    }
    ship->Update(1000 + 40 * 20, nullptr);
    EXPECT_NEAR(ship->yaw, 1.0f, 1e-4f);
}

TEST_F(PilotTest, AnAsteroidInThePathIsDodgedAndTheDodgeHeld1000ms)
{
    SceneNode rock_model;
    rock_model.radius = 300.0f;
    Asteroid *rock = new Asteroid(1.0f, D3DVECTOR(0, 0, -3500), &rock_model);
    game_world.asteroids.Add(rock);
    // Flying toward the origin, the asteroid 1500 ahead on the flight line,
    // a little to the right.
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(-20, 0, -5000), D3DVECTOR(0, 0, 1));
    // The rock's centre lies 20 units right of the flight line, so the dodge steers to -x and
    // starts a 1000 ms hold.
    ship->Update(1000, nullptr);
    EXPECT_EQ(ship->dodge_ms, 1000);
    EXPECT_LT(ship->forward.x, 0.0f); // away from it
    // Out of the path (and behind): the same steer for 1000 ms.
    const D3DVECTOR steer = ship->dodge_steer;
    // The asteroid is taken out of the list so later steps see no obstacle; the test still owns it
    // and deletes it at the end.
    game_world.asteroids.SetItem(0, nullptr);
    int t = 1000;
    // Forty 25 ms steps use up exactly the 1000 ms hold, with dodge_ms falling by 25 each time and
    // dodge_steer unchanged.
    for (int i = 0; i < 40; ++i) {
        t += 25;
        // The held dodge keeps turning the heading away from the origin.
        const D3DVECTOR straight = Normalize(-ship->position);
        ship->Update(t, nullptr);
        EXPECT_EQ(ship->dodge_steer, steer);
        EXPECT_EQ(ship->dodge_ms, 1000 - 25 * (i + 1));
        EXPECT_LT(ship->forward.x, straight.x);
    }
    EXPECT_EQ(ship->dodge_ms, 0);
    // Free again: it turns back toward the origin at the full rate.
    const D3DVECTOR straight = Normalize(-ship->position);
    const float off = Degrees(ship->forward, straight);
    EXPECT_GT(off, 40.0f); // the dodge outweighed the aim all along
    ship->Update(t + 25, nullptr);
    EXPECT_GT(ship->forward.x, -0.66f);
    // One update after the hold ends closes the gap by a single full turn step, 1.1458 degrees.
    EXPECT_NEAR(Degrees(ship->forward, straight), off - 1.1458f, 0.01f);
    delete rock;
}

TEST_F(PilotTest, PilotsFireOnASolutionWithoutPlasmaLaunchSounds)
{
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, -3000), D3DVECTOR(0, 0, 1));
    // An enemy 3000 straight ahead gives a firing solution at once.
    Place(1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, -1));
    // Missiles and torpedoes are held back, so the only shot can come from weapon 0.
    ship->missile_ms = ship->torpedo_ms = 99999;
    sound_enabled = 1;
    // These sound globals are shared across tests, so they are saved here and put back after the
    // checks.
    const int32_t saved_ready = sound_ready, saved_fire = fire_sound_first;
    sound_ready = 1;
    fire_sound_first = 0;
    ship->Update(1000, nullptr);
    EXPECT_EQ(ship->fire, 1);
    EXPECT_EQ(ship->weapon, 0);
    EXPECT_EQ(ship->lock_level, 0.0f);
    ASSERT_EQ(game_world.projectiles.GetCount(), 1);
    EXPECT_EQ(static_cast<Projectile *>(game_world.projectiles.GetItem(0))->sound_counted, 0);
    EXPECT_EQ(shot_sounds_playing, 0);
    sound_ready = saved_ready;
    fire_sound_first = saved_fire;
}

TEST_F(PilotTest, ADeadTargetIsReplacedAtTheNextStep)
{
    AiShip *ship = Place<AiShip>(0, D3DVECTOR(0, 0, -3000));
    // Two enemies 5000 to either side, the same distance from the pilot; the test accepts
    // whichever it picks first.
    Ship *a = Place(1, D3DVECTOR(5000, 0, 0));
    if (QueriesAreStandIns())
        GTEST_SKIP() << "the match's enemy queries are not in yet";
    Ship *b = Place(2, D3DVECTOR(-5000, 0, 0));
    ship->Update(1000, nullptr);
    ASSERT_NE(ship->target, nullptr);
    Ship *first = ship->target;
    first->dead = 1;
    ship->Update(1025, nullptr);
    // After the first target dies, the very next update switches to the other enemy.
    EXPECT_EQ(ship->target, first == a ? b : a);
}

} // namespace
