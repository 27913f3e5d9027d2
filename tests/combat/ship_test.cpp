/*
 * Tests Ship through the ShipTest fixture: building a ship (spawn sphere, health, pilot names,
 * template choice), flight timing and turning, choosing and firing weapons, damage, death and
 * respawn, asteroid crashes and kill scoring. Each test places ships in game_world, calls Update
 * with explicit millisecond times and then reads the ship's fields or the match's projectile,
 * effect and explosion lists. ProbeShip makes the protected ChooseWeapon and FireWeapon callable,
 * so firing decisions can be tested without a full Update.
 */
#include <cstring>
#include <set>
#include <string>

#include "combat/plasma_bolt.h"
#include "combat/sprite_effect.h"
#include "combat/torpedo.h"
#include "combat/ship_fixtures.h"
#include "engine/app.h"

namespace {

// Opens the shared steps of a simulation step to the tests.
class ProbeShip : public Ship {
public:
    // Passes the side number on to Ship; the using declarations below make the two weapon steps
    // public.
    explicit ProbeShip(int32_t side_number) : Ship(side_number) {}
    using Ship::ChooseWeapon;
    using Ship::FireWeapon;
};

// True only when the name equals some adjective followed directly by some noun; the tables' own
// spacing is kept as it is.
bool FromTables(const char *name)
{
    for (const char *a : pilot_adjectives)
        for (const char *n : pilot_nouns)
            if (std::string(a) + n == name)
                return true;
    return false;
}

PlasmaBolt *BoltAt(int32_t i)
{
    // The list's items are cast to Projectile first, and the dynamic_cast gives null for any
    // projectile that is not a PlasmaBolt, such as a torpedo.
    return dynamic_cast<PlasmaBolt *>(static_cast<Projectile *>(game_world.projectiles.GetItem(i)));
}

// ---- construction ----

TEST_F(ShipTest, ANewShipIsAliveOnTheSpawnSphereFacingTheCentre)
{
    // Twenty sides, so side numbers beyond any team are built too.
    for (int i = 0; i < 20; ++i) {
        Ship *ship = Add(new Ship(i));
        EXPECT_EQ(ship->dead, 0);
        EXPECT_GE(ship->health, 200);
        EXPECT_LE(ship->health, 349);
        // The health is 200 plus a bonus, and the two checks above put that bonus at 0 to 149.
        EXPECT_EQ(ship->health, 200 + ship->bonus_health);
        EXPECT_EQ(ship->weapon, 0);
        EXPECT_EQ(ship->fire, 0);
        // Ships spawn on a sphere of radius 15000 about the origin, facing the centre.
        EXPECT_NEAR(Magnitude(ship->position), 15000.0f, 1.0f);
        EXPECT_NEAR(Degrees(ship->forward, -ship->position), 0.0f, 0.01f);
        EXPECT_NEAR(DotProduct(ship->forward, ship->up), 0.0f, 1e-4f);
        EXPECT_NEAR(Magnitude(ship->up), 1.0f, 1e-4f);
        EXPECT_TRUE(FromTables(ship->pilot_name)) << ship->pilot_name;
        EXPECT_EQ(ship->radius, 50.0f);
        EXPECT_GE(ship->flame_target, 0.8f);
        EXPECT_LE(ship->flame_target, 1.0f);
        // The world matrix carries the model's nose along forward.
        D3DVECTOR nose = Apply(D3DVECTOR(0, 0, 1000), ship->world) - ship->position;
        EXPECT_NEAR(Degrees(nose, ship->forward), 0.0f, 0.05f);
    }
}

TEST_F(ShipTest, DeathMatchShipsTakeAnyTemplateTeamShipsTheirSidesOne)
{
    std::set<SceneNode *> seen;
    // With game_type 0 and the fixed seed, 40 ships are enough to see all three templates.
    for (int i = 0; i < 40; ++i) {
        Ship ship(i);
        seen.insert(ship.model);
    }
    EXPECT_EQ(seen.size(), 3u);
    game_type = 1;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Ship(0).model, templates[0]);
        EXPECT_EQ(Ship(1).model, templates[1]);
        // A side out of the team range flies the blue template, not
        // whatever follows the ship templates in the model list.
        EXPECT_EQ(Ship(7).model, templates[1]);
    }
}

TEST_F(ShipTest, ThePlayersNameIsCopiedAndCutTo99Characters)
{
    Ship ace(0, "Ace");
    EXPECT_STREQ(ace.pilot_name, "Ace");
    std::string long_name(150, 'x');
    Ship ship(0, long_name.c_str());
    // A 150-character name is cut to 99 characters.
    EXPECT_EQ(std::strlen(ship.pilot_name), 99u);
}

TEST_F(ShipTest, WithoutTemplatesAShipHasNoSizeAndDrawsNothing)
{
    // A ship_model_first of −1 means there is no template, so the ship has no model and a radius
    // of 0. Updating, drawing and box tests must then make no device calls and report no hit.
    ship_model_first = -1;
    Ship ship(0);
    EXPECT_EQ(ship.model, nullptr);
    EXPECT_EQ(ship.radius, 0.0f);
    ship.Update(1000, nullptr);
    ship.Draw(&device);
    ship.DrawTransparent(&device);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(ship.HitsBox(identity_matrix, ship.position, 10.0f), 0);
}

TEST_F(ShipTest, GeneratedNamesNeverRepeatOneInTheList)
{
    Add(new Ship(0, "Mad Wolf"));
    // The generator draws again only while the match says a name is taken.
    ASSERT_FALSE(game_world.IsNameUnused("Mad Wolf"));
    ASSERT_TRUE(game_world.IsNameUnused("Nobody Flies This"));
    // 150 generated names, together with the player's "Mad Wolf", give 151 different names.
    for (int i = 0; i < 150; ++i)
        Add(new Ship(1));
    std::set<std::string> names;
    for (int32_t i = 0; i < game_world.ships.GetCount(); ++i)
        names.insert(static_cast<Ship *>(game_world.ships.GetItem(i))->pilot_name);
    EXPECT_EQ(names.size(), 151u);
}

TEST_F(ShipTest, MoreShipsThanNamesStillConstruct)
{
    Add(new Ship(0, "x"));
    ASSERT_FALSE(game_world.IsNameUnused("x"));
    // 195 names exist; the ship after them must not draw for ever.
    for (int i = 0; i < 197; ++i)
        Add(new Ship(1));
    EXPECT_EQ(game_world.ships.GetCount(), 198);
}

// ---- flight ----

TEST_F(ShipTest, TheFirstUpdateMovesOneTickAndTouchesNoTimer)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->launcher_ms[0] = 500;
    ship->missile_ms = 700;
    // The first Update moves one tick of 50 units with no elapsed time, sets last_time and leaves
    // the timers alone.
    ship->Update(5000, nullptr);
    EXPECT_NEAR(Magnitude(ship->position), 50.0f, 1e-3f);
    EXPECT_EQ(ship->launcher_ms[0], 500);
    EXPECT_EQ(ship->missile_ms, 700);
    EXPECT_EQ(ship->last_time, 5000);
    const D3DVECTOR at = ship->position;
    ship->yaw = 1.0f;
    // The same time again means 0 ms have passed, so even full yaw neither moves nor turns the
    // ship.
    ship->Update(5000, nullptr);
    EXPECT_EQ(ship->position, at);
    EXPECT_EQ(ship->forward, D3DVECTOR(0, 0, 1));
}

TEST_F(ShipTest, LongStepsAreCappedButTurnByTheSameAngle)
{
    Ship *a = Place(0, D3DVECTOR(0, 0, 0));
    Ship *b = Place(1, D3DVECTOR(5000, 0, 0));
    a->Update(1000, nullptr);
    b->Update(1000, nullptr);
    a->yaw = b->yaw = 1.0f;
    const D3DVECTOR pa = a->position, pb = b->position;
    // Speed is 1.25 units per ms: 25 ms gives 31.25 units. The 100 ms step moves only 75 units, so
    // it is capped at 60 ms. Both ships turn 0.02 rad (1.1458°), so the turn is per update and not
    // per millisecond.
    a->Update(1100, nullptr);
    b->Update(1025, nullptr);
    EXPECT_NEAR(Magnitude(a->position - pa), 75.0f, 1e-2f);
    EXPECT_NEAR(Magnitude(b->position - pb), 31.25f, 1e-2f);
    EXPECT_NEAR(Degrees(a->forward, D3DVECTOR(0, 0, 1)), 1.1458f, 1e-3f);
    EXPECT_NEAR(Degrees(b->forward, D3DVECTOR(0, 0, 1)), 1.1458f, 1e-3f);
}

TEST_F(ShipTest, FullRightYawTurnsRightAndPitchRaisesTheNose)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->yaw = 1.0f;
    // 40 updates of 1.1458° each give 45.83°.
    for (int i = 0; i < 40; ++i)
        ship->Update(1000 + 25 * i, nullptr);
    // The first update has no elapsed time but steers all the same.
    EXPECT_NEAR(Degrees(ship->forward, D3DVECTOR(0, 0, 1)), 45.83f, 0.05f);
    // Positive x is to the right of a ship that faces +z with +y up.
    EXPECT_GT(ship->forward.x, 0.0f);
    EXPECT_NEAR(DotProduct(ship->forward, ship->up), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(ship->up), 1.0f, 1e-4f);

    Ship *climber = Place(1, D3DVECTOR(9000, 0, 0));
    climber->pitch = 1.0f;
    climber->Update(1000, nullptr);
    EXPECT_GT(climber->forward.y, 0.0f);
    climber->pitch = climber->yaw = 1.0f;
    const D3DVECTOR before = climber->forward;
    climber->Update(1025, nullptr);
    // Pitch and yaw together give about 1.1458° × √2 ≈ 1.62° in one update.
    EXPECT_NEAR(Degrees(before, climber->forward), 1.62f, 0.01f);
}

TEST_F(ShipTest, ADeadPlayerShipNeitherMovesNorCountsDown)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->Update(1000, nullptr);
    ship->dead = 1;
    ship->gun_ms = 100;
    const D3DVECTOR at = ship->position;
    // A dead ship does not move and its gun timer holds, but last_time still advances, so the time
    // it spends dead does not count as one long step later.
    ship->Update(1025, nullptr);
    EXPECT_EQ(ship->position, at);
    EXPECT_EQ(ship->gun_ms, 100);
    EXPECT_EQ(ship->last_time, 1025);
}

TEST_F(ShipTest, TheCrosshairShowsFramesFor50msAndPausesAfterTheLast)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->Update(1000, nullptr);
    EXPECT_EQ(ship->crosshair_frame, 1);
    EXPECT_EQ(ship->crosshair_ms, 50);
    int t = 1000;
    // Frames 2 to 22 each last 50 ms; after frame 22 the crosshair goes back to frame 0 and pauses
    // for 1050 to 2049 ms.
    for (int frame = 2; frame <= 22; ++frame) {
        t += 50;
        ship->Update(t, nullptr);
        EXPECT_EQ(ship->crosshair_frame, frame);
    }
    t += 50;
    ship->Update(t, nullptr);
    EXPECT_EQ(ship->crosshair_frame, 0);
    EXPECT_GE(ship->crosshair_ms, 1050);
    EXPECT_LE(ship->crosshair_ms, 2049);
}

TEST_F(ShipTest, FlamesFlickerBetween80And100Percent)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    float low = 2.0f, high = 0.0f;
    // 2000 updates must stay within 0.8 to 1.0 and come close to both ends.
    for (int i = 0; i < 2000; ++i) {
        ship->Update(1000 + 25 * i, nullptr);
        low = std::fmin(low, ship->flame_scale);
        high = std::fmax(high, ship->flame_scale);
    }
    EXPECT_GE(low, 0.8f);
    EXPECT_LE(high, 1.0f);
    EXPECT_LT(low, 0.85f);
    EXPECT_GT(high, 0.95f);
}

// ---- weapons ----

TEST_F(ShipTest, WithoutEnemiesTheGunIsChosenAndFiresEvery150ms)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    Place(0, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, -1)); // a friend ahead
    ship->fire = 1;
    // Updates run every 25 ms from 1000 to 1300 ms; with a 150 ms refire, shots come at 1000, 1150
    // and 1300, which makes 3 bolts.
    for (int t = 1000; t <= 1300; t += 25) {
        ship->Update(t, nullptr);
        EXPECT_EQ(ship->weapon, 0);
    }
    EXPECT_EQ(ship->lock_level, 0.0f);
    ASSERT_EQ(game_world.projectiles.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        PlasmaBolt *bolt = BoltAt(i);
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->weapon_kind, 0);
        EXPECT_EQ(bolt->owner, ship);
        EXPECT_NEAR(Degrees(bolt->dir, ship->forward), 0.0f, 0.01f);
        EXPECT_FLOAT_EQ(bolt->base_colour[1], 1.0f);
        EXPECT_FLOAT_EQ(bolt->base_colour[2], 0.5f);
    }
    // Fired from the gun socket, 40 units ahead of the centre.
    EXPECT_NEAR(BoltAt(0)->pos.z, 50.0f + 40.0f, 1e-2f);
}

TEST_F(ShipTest, FiringSolutionsPickTorpedoGunOrSpray)
{
    ProbeShip *ship = Add(new ProbeShip(0));
    ship->position = D3DVECTOR(0, 0, 0);
    ship->forward = D3DVECTOR(0, 0, 1);
    ship->up = D3DVECTOR(0, 1, 0);
    ship->dead = 0;
    ObjectFrame(ship->world, ship->position, D3DVECTOR(0, 0, 1), ship->up);
    Ship *enemy = Place(1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, -1));
    // A long missile timer keeps the missile out of the choice.
    ship->missile_ms = 99999;

    ship->torpedo_ms = 0;
    ship->launcher_ms[0] = ship->launcher_ms[1] = 0;
    // With a torpedo ready, a target dead ahead gets the torpedo.
    EXPECT_TRUE(ship->ChooseWeapon(2.0f));
    EXPECT_EQ(ship->weapon, 2);

    ship->torpedo_ms = 500;
    EXPECT_TRUE(ship->ChooseWeapon(2.0f));
    EXPECT_EQ(ship->weapon, 0);

    // The player's terms are twice the pilots': 180 units off the line is
    // inside the player's gun radius (212) and outside the pilots' (150).
    enemy->position = D3DVECTOR(180, 0, 3000);
    EXPECT_TRUE(ship->ChooseWeapon(2.0f));
    EXPECT_EQ(ship->weapon, 0);
    EXPECT_FALSE(ship->ChooseWeapon(1.0f));
    EXPECT_EQ(ship->weapon, 0);

    // Gun refiring: the spray cone still sees a target dead ahead...
    enemy->position = D3DVECTOR(0, 0, 3000);
    // While the gun is reloading, the choice falls to the spray, which is weapon 1.
    ship->gun_ms = 100;
    EXPECT_TRUE(ship->ChooseWeapon(1.0f));
    EXPECT_EQ(ship->weapon, 1);
    // ...but not one 20 degrees off, nor one out of the bolts' reach.
    enemy->position = D3DVECTOR(1092, 0, 3000);
    EXPECT_FALSE(ship->ChooseWeapon(2.0f));
    enemy->position = D3DVECTOR(0, 0, 1.0e6f);
    EXPECT_FALSE(ship->ChooseWeapon(2.0f));
    // Dead and friendly ships are no targets.
    enemy->position = D3DVECTOR(0, 0, 3000);
    ship->gun_ms = 0;
    enemy->dead = 1;
    EXPECT_FALSE(ship->ChooseWeapon(2.0f));
    enemy->dead = 0;
    enemy->side = 0;
    EXPECT_FALSE(ship->ChooseWeapon(2.0f));
}

TEST_F(ShipTest, TheLockLevelRisesWithASolutionAndFallsWithout)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    Ship *enemy = Place(1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, -1));
    ship->missile_ms = 99999;
    ship->Update(1000, nullptr);
    // Each update with a solution raises the lock by 0.2, capped at 1.0; with the enemy dead, one
    // update without a solution lowers it by 0.2.
    EXPECT_FLOAT_EQ(ship->lock_level, 0.2f);
    for (int i = 1; i <= 10; ++i)
        ship->Update(1000 + 40 * i, nullptr);
    EXPECT_FLOAT_EQ(ship->lock_level, 1.0f);
    enemy->dead = 1;
    ship->Update(1440, nullptr);
    EXPECT_FLOAT_EQ(ship->lock_level, 0.8f);
}

TEST_F(ShipTest, AnyLivingEnemyMakesTheMissileTheChoice)
{
    ProbeShip *ship = Add(new ProbeShip(0));
    ship->dead = 0;
    // The ProbeShip stands where its constructor put it, and the enemy is 5000 units behind it,
    // out of any forward cone.
    Place(1, ship->position - ship->forward * 5000.0f); // behind
    if (QueriesAreStandIns())
        GTEST_SKIP() << "the match's enemy query is not in yet";
    ship->missile_ms = 0;
    // Only the second launcher is ready; the missile is chosen once at least one launcher is
    // ready, and not when both are reloading.
    ship->launcher_ms[0] = 5000;
    ship->launcher_ms[1] = 0;
    EXPECT_TRUE(ship->ChooseWeapon(2.0f));
    EXPECT_EQ(ship->weapon, 3);
    ship->launcher_ms[1] = 10;
    ship->ChooseWeapon(2.0f);
    EXPECT_NE(ship->weapon, 3);
}

TEST_F(ShipTest, TorpedoesUseTheFirstReadyLauncherThenWaitForReload)
{
    ProbeShip *ship = Add(new ProbeShip(0));
    ship->dead = 0;
    ship->launcher_ms[0] = ship->launcher_ms[1] = 0;
    ship->torpedo_ms = 0;
    ship->weapon = 2;
    // Torpedo is weapon 2; the first ready launcher is launcher 0 at x −20, which then reloads for
    // 10000 ms, while torpedo_ms holds the next shot back for 1000 ms.
    ship->FireWeapon(false);
    ASSERT_EQ(game_world.projectiles.GetCount(), 1);
    Torpedo *first = dynamic_cast<Torpedo *>(static_cast<Projectile *>(game_world.projectiles.GetItem(0)));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(Magnitude(first->pos - Apply(D3DVECTOR(-20, 0, 0), ship->world)), 0.0f, 1e-2f);
    EXPECT_EQ(ship->launcher_ms[0], 10000);
    EXPECT_EQ(ship->torpedo_ms, 1000);
    // A nonzero torpedo_ms stops a second torpedo.
    ship->FireWeapon(false); // refiring
    EXPECT_EQ(game_world.projectiles.GetCount(), 1);
    ship->torpedo_ms = 0;
    ship->FireWeapon(false);
    ASSERT_EQ(game_world.projectiles.GetCount(), 2);
    Projectile *second = static_cast<Projectile *>(game_world.projectiles.GetItem(1));
    EXPECT_NEAR(Magnitude(second->pos - Apply(D3DVECTOR(20, 0, 0), ship->world)), 0.0f, 1e-2f);
    ship->torpedo_ms = 0;
    ship->FireWeapon(false); // both reloading
    EXPECT_EQ(game_world.projectiles.GetCount(), 2);
}

TEST_F(ShipTest, SprayBurstsOf20ThenPause)
{
    ProbeShip *ship = Add(new ProbeShip(0));
    ship->dead = 0;
    ship->weapon = 1;
    // spray_ms is cleared by hand before each shot; every shot sets a 50 ms gap and a 2000 ms
    // burst window.
    for (int i = 0; i < 19; ++i) {
        ship->spray_ms = 0;
        ship->FireWeapon(false);
        EXPECT_EQ(ship->spray_ms, 50);
        EXPECT_EQ(ship->spray_window_ms, 2000);
    }
    EXPECT_EQ(ship->spray_count, 19);
    ship->spray_ms = 0;
    // The 20th shot resets the count and sets a 2000 ms pause instead of 50.
    ship->FireWeapon(false);
    EXPECT_EQ(ship->spray_count, 0);
    EXPECT_EQ(ship->spray_ms, 2000);
    ASSERT_EQ(game_world.projectiles.GetCount(), 20);
    for (int i = 0; i < 20; ++i) {
        PlasmaBolt *bolt = BoltAt(i);
        EXPECT_EQ(bolt->weapon_kind, 1);
        // Spray bolts scatter less than 12° from forward.
        EXPECT_LT(Degrees(bolt->dir, ship->forward), 12.0f);
    }
    // A gap longer than the window starts the next burst at zero.
    ship->spray_count = 7;
    ship->spray_window_ms = 10;
    // 25 ms pass between these updates, more than the 10 ms window, so the count drops to 0.
    ship->Update(1000, nullptr);
    ship->Update(1025, nullptr);
    EXPECT_EQ(ship->spray_count, 0);
}

TEST_F(ShipTest, LaunchSoundsAreRationedAndOnlyThePlayerPlaysThem)
{
    ProbeShip *ship = Add(new ProbeShip(0));
    ship->dead = 0;
    sound_enabled = 1;
    const int32_t saved_ready = sound_ready, saved_fire = fire_sound_first;
    sound_ready = 1;
    fire_sound_first = 0;
    ship->weapon = 0;
    // Only a player shot (true) is counted as a playing sound, and none is counted once 30 are
    // playing.
    ship->FireWeapon(true);
    EXPECT_EQ(BoltAt(0)->sound_counted, 1);
    EXPECT_EQ(shot_sounds_playing, 1);
    ship->gun_ms = 0;
    ship->FireWeapon(false);
    EXPECT_EQ(BoltAt(1)->sound_counted, 0);
    EXPECT_EQ(shot_sounds_playing, 1);
    shot_sounds_playing = 30;
    ship->gun_ms = 0;
    ship->FireWeapon(true);
    EXPECT_EQ(BoltAt(2)->sound_counted, 0);
    EXPECT_EQ(shot_sounds_playing, 30);
    // Clearing the match takes one off the count for each counted bolt: 30 falls to 29.
    game_world.Clear();
    EXPECT_EQ(shot_sounds_playing, 29);
    sound_ready = saved_ready;
    fire_sound_first = saved_fire;
}

// ---- damage, death, respawn ----

TEST_F(ShipTest, DamageIsTruncatedAndZeroHealthKills)
{
    Ship *ship = Place(0, D3DVECTOR(100, 200, 300));
    ship->health = 50;
    // Damage is truncated: 10.9 takes 10 and 0.9 takes nothing.
    ship->TakeDamage(10.9f);
    EXPECT_EQ(ship->health, 40);
    ship->TakeDamage(0.9f);
    EXPECT_EQ(ship->health, 40);
    EXPECT_EQ(ship->dead, 0);
    EXPECT_EQ(game_world.effects.GetCount(), 0);

    ship->gun_ms = 77;
    // 40 damage reaches 0 health and kills. The ship then gets full health, a 2000 ms respawn
    // wait, a fade of 0, a cleared gun timer and a new place on the spawn sphere.
    ship->TakeDamage(40.0f);
    EXPECT_EQ(ship->dead, 1);
    EXPECT_EQ(ship->health, 200 + ship->bonus_health);
    EXPECT_EQ(ship->respawn_ms, 2000);
    EXPECT_EQ(ship->fade, 0.0f);
    EXPECT_EQ(ship->gun_ms, 0);
    EXPECT_NEAR(Magnitude(ship->position), 15000.0f, 1.0f);
    EXPECT_NEAR(Degrees(ship->forward, -ship->position), 0.0f, 0.01f);
    // Debris and the wave burst where the ship was.
    const int debris = game_world.effects.GetCount();
    EXPECT_GE(debris, 3);
    EXPECT_LE(debris, 5);
    ASSERT_EQ(game_world.explosions.GetCount(), 1);
    SpriteEffect *wave = static_cast<SpriteEffect *>(game_world.explosions.GetItem(0));
    EXPECT_EQ(wave->position, D3DVECTOR(100, 200, 300));
    // The wave radius is 75, which is 1.5 times the ship's radius of 50.
    EXPECT_FLOAT_EQ(wave->radius, 75.0f);
    EXPECT_EQ(wave->anim_index, 6);
}

TEST_F(ShipTest, DebrisStartsAtTheCentreThenLiesAtEightTenthsOfTheRadius)
{
    Ship *ship = Place(0, D3DVECTOR(10, 20, 30));
    ship->SpawnDebris(3, 1.0f);
    ASSERT_EQ(game_world.effects.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SpriteEffect *e = static_cast<SpriteEffect *>(game_world.effects.GetItem(i));
        const float d = Magnitude(e->position - ship->position);
        // The first piece of debris starts at the centre and the rest lie 40 units away, 0.8 × 50;
        // their radii are 2.5 to 5 times 50.
        EXPECT_NEAR(d, i == 0 ? 0.0f : 40.0f, 1e-3f);
        EXPECT_GE(e->radius, 2.5f * 50.0f);
        EXPECT_LE(e->radius, 5.0f * 50.0f);
        EXPECT_GE(e->anim_index, 0);
        EXPECT_LE(e->anim_index, 2);
    }
}

TEST_F(ShipTest, RespawnDrawsTheLauncherAndMissileTimers)
{
    Ship *ship = Place(0, D3DVECTOR(0, 0, 0));
    ship->lock_level = 0.5f;
    ship->score = 4;
    ship->spray_count = 3;
    // Respawn leaves the lock level and the score as they were.
    ship->Respawn();
    EXPECT_EQ(ship->dead, 1);
    EXPECT_LT(ship->launcher_ms[0], 10000);
    EXPECT_LT(ship->missile_ms, 30000);
    EXPECT_EQ(ship->spray_count, 0);
    EXPECT_EQ(ship->lock_level, 0.5f);
    EXPECT_EQ(ship->score, 4);
}

// An asteroid template that answers the box and mesh tests as told.
class RockTemplate : public SceneNode {
public:
    int32_t HitsBox(D3DMATRIX, D3DVECTOR, float) override { return box; }
    int32_t HitsMesh(D3DMATRIX, D3DVECTOR) override { return inside; }
    int32_t box = 1, inside = 1;
};

TEST_F(ShipTest, AnAsteroidCrashNeedsTheMeshAndCostsOnePoint)
{
    RockTemplate rock_model;
    rock_model.radius = 100.0f;
    // At scale 2 the rock's radius of 100 becomes 200; with the ship's 50 the reach is 250. 240
    // apart is within reach, but the mesh says no hit.
    Asteroid *rock = new Asteroid(2.0f, D3DVECTOR(0, 0, 500), &rock_model);
    game_world.asteroids.Add(rock);
    Ship *ship = Place(0, D3DVECTOR(0, 0, 260)); // 240 away: inside 200 + 50
    rock_model.inside = 0;
    ship->CollideAsteroid(rock);
    EXPECT_EQ(ship->dead, 0);
    rock_model.inside = 1;
    ship->position = D3DVECTOR(0, 0, 240); // 260 away
    // 260 apart is out of reach, so there is no crash even though the mesh would report a hit.
    ship->CollideAsteroid(rock);
    EXPECT_EQ(ship->dead, 0);
    ship->position = D3DVECTOR(0, 0, 260);
    ship->CollideAsteroid(rock);
    EXPECT_EQ(ship->dead, 1);
    // A crash costs one point and the ship respawns on the sphere.
    EXPECT_EQ(ship->score, -1);
    EXPECT_NEAR(Magnitude(ship->position), 15000.0f, 1.0f);
}

TEST_F(ShipTest, HitsBoxUsesTheShipsOwnMatrix)
{
    Ship *ship = Place(0, D3DVECTOR(1000, 0, 0), D3DVECTOR(1, 0, 0));
    // The long axis of the box (z, 40) now runs along world x.
    EXPECT_EQ(ship->HitsBox(identity_matrix, D3DVECTOR(1035, 0, 0), 1.0f), 1);
    EXPECT_EQ(ship->HitsBox(identity_matrix, D3DVECTOR(1000, 0, 35), 1.0f), 0);
    D3DMATRIX far_away = identity_matrix;
    far_away._41 = 5000.0f;
    // The matrix passed in is ignored, so moving it 5000 units changes nothing.
    EXPECT_EQ(ship->HitsBox(far_away, D3DVECTOR(1035, 0, 0), 1.0f), 1);
}

TEST_F(ShipTest, AKillingBoltCreditsTheKillerByTeam)
{
    Ship *killer = Place(0, D3DVECTOR(0, 0, 0));
    Ship *enemy = Place(1, D3DVECTOR(0, 0, 2000));
    Ship *friend_ship = Place(0, D3DVECTOR(0, 3000, 2000));
    // Both victims have 5 health, so each bolt kills.
    for (Ship *victim : {enemy, friend_ship}) {
        victim->health = 5;
        PlasmaBolt bolt(victim->position.x, victim->position.y, victim->position.z, D3DVECTOR(0, 0, 1),
                        D3DVECTOR(0, 1, 0), nullptr, killer, 0, 1, 0.5f, 0);
        bolt.HitShip(victim);
        EXPECT_EQ(victim->dead, 1);
    }
    // The killer gains one point for the enemy and loses one for the friend; the victims' scores
    // do not change.
    EXPECT_EQ(killer->score, 0); // +1 for the enemy, -1 for the friend
    EXPECT_EQ(enemy->score, 0);
    // A hit that does not kill gives nothing.
    enemy->dead = 0;
    PlasmaBolt bolt(enemy->position.x, enemy->position.y, enemy->position.z, D3DVECTOR(0, 0, 1),
                    D3DVECTOR(0, 1, 0), nullptr, killer, 0, 1, 0.5f, 0);
    bolt.HitShip(enemy);
    EXPECT_EQ(enemy->dead, 0);
    EXPECT_EQ(killer->score, 0);
}

} // namespace
