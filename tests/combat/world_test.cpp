/*
 * Checks World's construction, Clear and EndMatch without running frames. Construction leaves
 * every object list empty with no storage, sets a non-null empty event text, reserves room in the
 * score and enemy vectors, and puts the camera at (0, 0, -4000). It also resets the global
 * settings to their defaults and builds the lens-flare square and element table. Clear deletes
 * what a match holds except running effects and drops the camera's ship pointers. Repeated Clear
 * and EndMatch delete nothing twice, and destroying the World deletes the effects left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "combat/match_doubles.h"
#include "combat/settings.h"
#include "combat/world.h"

namespace {

TEST(WorldTest, ConstructionGivesAnEmptyUsableMatch)
{
    auto world = std::make_unique<World>();
    ASSERT_NE(world->event_text, nullptr);
    EXPECT_STREQ(world->event_text, "");
    EXPECT_EQ(world->event_timer, 0);
    EXPECT_EQ(world->event_texture, -1);
    EXPECT_EQ(world->event_texture_height, 1);
    EXPECT_EQ(world->event_changed, 0);
    EXPECT_EQ(world->scores_changed, 1);
    EXPECT_EQ(world->paused, 0);
    EXPECT_EQ(world->last_frame_time, 0);
    EXPECT_EQ(world->flare_level, 0.0f);
    EXPECT_EQ(world->crosshair_quad, nullptr);
    EXPECT_EQ(world->status_quad, nullptr);
    EXPECT_EQ(world->pause_quad, nullptr);
    EXPECT_EQ(world->top_scorers_quad, nullptr);
    // Lists start with no storage at all: capacity 0 as well as count 0.
    for (TListMy *list : {&world->star_clusters, &world->star_sprites, &world->asteroids, &world->ships,
                          &world->projectiles, &world->explosions, &world->effects}) {
        EXPECT_EQ(list->GetCount(), 0);
        EXPECT_EQ(list->GetCapacity(), 0);
    }
    // At least 100 slots are reserved in each vector.
    EXPECT_GE(world->score_order.capacity(), 100u);
    EXPECT_GE(world->enemy_candidates.capacity(), 100u);
    EXPECT_EQ(world->camera.eye, D3DVECTOR(0, 0, -4000));
    EXPECT_EQ(world->camera.followed_ship, nullptr);
}

TEST(WorldTest, ConstructionSetsTheSettingsDefaults)
{
    // The settings are global and are first set to non-defaults, so the test sees that
    // constructing a World overwrites them.
    player_present = 1;
    game_type = 1;
    ship_count = 3;
    show_score = 0;
    auto world = std::make_unique<World>();
    EXPECT_EQ(player_present, 0);
    EXPECT_EQ(sound_enabled, 1);
    EXPECT_EQ(game_type, 0);
    EXPECT_EQ(ship_count, 12);
    EXPECT_EQ(player_side, 0);
    EXPECT_EQ(show_names, 1);
    EXPECT_EQ(show_score, 1);
    EXPECT_EQ(keep_informed, 1);
    EXPECT_STREQ(player_name, "Player");
}

TEST(WorldTest, FlareSquareAndElementsAreBuilt)
{
    auto world = std::make_unique<World>();
    ASSERT_NE(world->flare_quad, nullptr);
    const struct {
        float x, z, tu, tv;
    } expected[4] = {{-200, -200, 0, 0}, {-200, 200, 0, 1}, {200, -200, 1, 0}, {200, 200, 1, 1}};
    // The flare square is 400 wide in the xz plane, centred on the origin and facing +y, with
    // texture coordinates 0 and 1 at the corners.
    for (int i = 0; i < 4; ++i) {
        const D3DVERTEX &v = world->flare_quad[i];
        EXPECT_EQ(v.x, expected[i].x);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, expected[i].z);
        EXPECT_EQ(D3DVECTOR(v.nx, v.ny, v.nz), D3DVECTOR(0, 1, 0));
        EXPECT_EQ(v.tu, expected[i].tu);
        EXPECT_EQ(v.tv, expected[i].tv);
    }
    // A few entries of the flare table are spot-checked: kind, position along the flare axis, size
    // and colour.
    EXPECT_EQ(world->flares[0].kind, 0);
    EXPECT_FLOAT_EQ(world->flares[0].axis_position, 0.78f);
    EXPECT_EQ(world->flares[2].kind, 1);
    EXPECT_FLOAT_EQ(world->flares[2].size, 1.3f);
    EXPECT_FLOAT_EQ(world->flares[8].axis_position, -0.15f);
    EXPECT_FLOAT_EQ(world->flares[8].green, 0.45f);
    EXPECT_EQ(world->flares[11].kind, 4);
    EXPECT_FLOAT_EQ(world->flares[11].axis_position, 0.95f);
    EXPECT_FLOAT_EQ(world->flares[11].red, 0.35f);
}

TEST(WorldTest, ClearDeletesTheMatchButLeavesTheEffects)
{
    auto world = std::make_unique<World>();
    destroyed_objects = 0;
    StarCluster *cluster = new StarCluster{};
    cluster->vertices = new D3DVERTEX[5];
    cluster->vertex_count = 5;
    world->star_clusters.Add(cluster);
    world->star_sprites.Add(new FakeNode("star"));
    world->asteroids.Add(new FakeAsteroid("rock"));
    // Clear passes over a null entry without counting a deletion.
    world->asteroids.Add(nullptr);
    FakeShip *ship = new FakeShip("ship", 0, D3DVECTOR(0, 0, 0));
    world->ships.Add(ship);
    world->projectiles.Add(new FakeShot("shot"));
    world->explosions.Add(new FakeNode("wave"));
    world->effects.Add(new FakeNode("smoke"));
    world->camera.followed_ship = ship;
    world->camera.spectator_target = ship;
    world->camera.mode = 3;

    world->Clear();
    // Five fakes are deleted: the star sprite, the rock, the ship, the shot and the explosion. The
    // smoke effect stays, and the cluster is not a counted fake.
    EXPECT_EQ(destroyed_objects, 5);
    for (TListMy *list : {&world->star_clusters, &world->star_sprites, &world->asteroids, &world->ships,
                          &world->projectiles, &world->explosions})
        EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(world->effects.GetCount(), 1);
    // The camera lets go of the deleted ships.
    EXPECT_EQ(world->camera.followed_ship, nullptr);
    EXPECT_EQ(world->camera.spectator_target, nullptr);
    // The camera mode returns to 0, with the followed ship and spectator target cleared, so no
    // pointer to a deleted ship is left.
    EXPECT_EQ(world->camera.mode, 0);

    // Clearing again, or ending the match, deletes nothing twice.
    world->Clear();
    world->EndMatch();
    EXPECT_EQ(destroyed_objects, 5);
    world.reset();
    // The effect still running goes with the match object.
    EXPECT_EQ(destroyed_objects, 6);
}

TEST(WorldTest, EmptyMatchClearsAnyNumberOfTimes)
{
    // A World on the stack is cleared three times and ended with nothing in it.
    World world;
    for (int i = 0; i < 3; ++i)
        world.Clear();
    world.EndMatch();
    EXPECT_EQ(world.ships.GetCount(), 0);
}

TEST(WorldTest, GlobalMatchExistsBeforeMain)
{
    // game_world is a global built during static initialisation, so its event text and flare
    // square exist without any setup.
    EXPECT_NE(game_world.event_text, nullptr);
    EXPECT_NE(game_world.flare_quad, nullptr);
    EXPECT_EQ(game_world.ships.GetCount(), 0);
}

} // namespace
