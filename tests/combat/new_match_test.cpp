// The new match, the match's queries, the keys and the event messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "combat/events.h"
#include "combat/ship_fixtures.h"
#include "engine/display.h"
#include "combat/sky_sprites.h"

namespace {

// Asteroid models are taken from the ship model range, three of them, and the screen width is
// fixed at 800, the width that star counts are scaled from; these globals and player_side are
// restored afterwards.
class NewMatchTest : public ShipTest {
protected:
    void SetUp() override
    {
        ShipTest::SetUp();
        saved_asteroid_first_ = asteroid_model_first;
        saved_asteroid_count_ = asteroid_model_count;
        asteroid_model_first = ship_model_first;
        asteroid_model_count = 3;
        saved_width_ = screen_width;
        screen_width = 800;
    }
    void TearDown() override
    {
        asteroid_model_first = saved_asteroid_first_;
        asteroid_model_count = saved_asteroid_count_;
        screen_width = saved_width_;
        player_side = 0;
        ShipTest::TearDown();
    }
    // The ship list hands out base items, so they are cast back to Ship.
    Ship *ShipAt(int32_t i) { return static_cast<Ship *>(game_world.ships.GetItem(i)); }

private:
    int32_t saved_asteroid_first_ = 0, saved_asteroid_count_ = 0, saved_width_ = 0;
};

TEST_F(NewMatchTest, TeamMatchAlternatesSidesAfterThePlayer)
{
    player_present = 1;
    game_type = 1;
    ship_count = 3;
    player_side = 1;
    game_world.NewMatch();
    // One player plus three ships on each side gives 1 + 2 × 3 = 7 ships.
    ASSERT_EQ(game_world.ships.GetCount(), 7);
    // Sides alternate, starting from the player's side 1.
    const int32_t sides[7] = {1, 0, 1, 0, 1, 0, 1};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ShipAt(i)->side, sides[i]) << i;
        EXPECT_EQ(ShipAt(i)->list_index, i);
        // Only the player ship at index 0 is not an AiShip.
        EXPECT_EQ(dynamic_cast<AiShip *>(ShipAt(i)) != nullptr, i > 0) << i;
    }
    EXPECT_STREQ(ShipAt(0)->pilot_name, player_name);
    EXPECT_EQ(game_world.camera.followed_ship, ShipAt(0));
}

TEST_F(NewMatchTest, DeathMatchGivesEveryShipItsOwnSide)
{
    for (int present = 0; present <= 1; ++present) {
        player_present = present;
        game_type = 0;
        ship_count = 4;
        player_side = 1;
        game_world.NewMatch();
        ASSERT_EQ(game_world.ships.GetCount(), 4 + present);
        for (int32_t i = 0; i < 4 + present; ++i)
            EXPECT_EQ(ShipAt(i)->side, i) << "present " << present;
        if (!present) {
            EXPECT_EQ(game_world.camera.followed_ship, nullptr);
        }
    }
}

TEST_F(NewMatchTest, StartStateAndPlacement)
{
    ship_count = 2;
    // NewMatch must reset all of these values left over from earlier play.
    game_world.event_timer = 100;
    game_world.event_changed = 1;
    game_world.paused = 1;
    game_world.flare_level = 0.2f;
    game_world.last_frame_time = 77;
    game_world.NewMatch();
    EXPECT_EQ(game_world.event_timer, 0);
    EXPECT_EQ(game_world.event_changed, 0);
    EXPECT_EQ(game_world.paused, 0);
    EXPECT_EQ(game_world.scores_changed, 1);
    EXPECT_EQ(game_world.flare_level, 1.0f);
    EXPECT_EQ(game_world.last_frame_time, 0);

    // Ten rocks are placed about 15000 from the origin, scaled between 1 and 3, and no two overlap
    // by their scaled model radii.
    ASSERT_EQ(game_world.asteroids.GetCount(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        const Asteroid *a = static_cast<Asteroid *>(game_world.asteroids.GetItem(i));
        EXPECT_NEAR(Magnitude(a->position), 15000.0f, 1.0f);
        EXPECT_GE(a->scale, 1.0f);
        EXPECT_LE(a->scale, 3.0f);
        for (int32_t j = 0; j < i; ++j) {
            const Asteroid *b = static_cast<Asteroid *>(game_world.asteroids.GetItem(j));
            EXPECT_GT(Magnitude(a->position - b->position),
                      a->model_radius * a->scale + b->model_radius * b->scale);
        }
    }

    const D3DVECTOR sun(4400, 2200, -4400);
    EXPECT_EQ(game_world.planet_offset.y, 0.0f);
    EXPECT_GE(Magnitude(game_world.planet_offset), 299.9f);
    EXPECT_LE(Magnitude(game_world.planet_offset), 1300.1f);
    // The planet's horizontal offset, between 300 and 1300 long, must not point toward the sun.
    EXPECT_LE(DotProduct(game_world.planet_offset, sun), 0.7f);

    const int32_t clusters = game_world.star_clusters.GetCount();
    // Cluster counts stay between 20 and 39, and vertex counts per cluster between 80 and 159.
    EXPECT_GE(clusters, 20);
    EXPECT_LE(clusters, 39);
    for (int32_t i = 0; i < clusters; ++i) {
        const StarCluster *c = static_cast<StarCluster *>(game_world.star_clusters.GetItem(i));
        EXPECT_GE(c->vertex_count, 80);
        EXPECT_LE(c->vertex_count, 159);
        EXPECT_GE(c->material.emissive.r, 0.3f);
        EXPECT_EQ(c->material.emissive.a, 0.0f);
        EXPECT_EQ(c->material.diffuse.a, 1.0f);
        for (int32_t k = 0; k < c->vertex_count; ++k) {
            const D3DVERTEX &v = c->vertices[k];
            const D3DVECTOR p(v.x, v.y, v.z);
            // Star vertices lie on a sphere of radius 7000, stay more than 1000 from the sun, and
            // have normals that point inward.
            EXPECT_NEAR(Magnitude(p), 7000.0f, 2.0f);
            EXPECT_GT(Magnitude(p - sun), 1000.0f);
            EXPECT_EQ(v.nx, -v.x);
        }
    }
    ASSERT_NE(game_world.top_scorers_quad, nullptr);
    ASSERT_NE(game_world.team_score_quad, nullptr);
    // Vertex 0 of the lower-left board: (cx - h/2, 0, cz - w/2), texture corner (0.99, 0.99).
    EXPECT_EQ(game_world.top_scorers_quad[0].x, -210.0f - 64.0f);
    EXPECT_EQ(game_world.top_scorers_quad[0].z, 245.0f - 128.0f);
    EXPECT_EQ(game_world.top_scorers_quad[0].tu, 0.99f);
    EXPECT_EQ(game_world.team_score_quad[3].x, -130.0f + 64.0f);
    EXPECT_EQ(game_world.team_score_quad[3].tv, 0.01f);
}

TEST_F(NewMatchTest, StarCountsScaleWithTheScreenWidth)
{
    ship_count = 1;
    // Reseeding before each match repeats the same random draws, so only the screen width changes.
    crt_srand(99);
    game_world.NewMatch();
    const int32_t clusters = game_world.star_clusters.GetCount();
    const int32_t stars = game_world.star_sprites.GetCount();
    for (int32_t width : {640, 1024}) {
        screen_width = width;
        crt_srand(99);
        game_world.NewMatch();
        // Counts scale by width / 800 and are truncated, so 30 clusters at 800 would give 24 at
        // 640 and 38 at 1024.
        EXPECT_EQ(game_world.star_clusters.GetCount(), static_cast<int32_t>(clusters * (width / 800.0f))) << width;
        EXPECT_EQ(game_world.star_sprites.GetCount(), static_cast<int32_t>(stars * (width / 800.0f))) << width;
    }
}

TEST_F(NewMatchTest, NearestEnemySkipsTheDeadAndTheSameSideAndEndsAtTheRange)
{
    EXPECT_EQ(game_world.FindNearestEnemy(0, D3DVECTOR(0, 0, 0)), nullptr);
    Place(0, D3DVECTOR(0, 0, -2000));
    // The asking side's own ship and the dead ship are both skipped.
    Ship *dead = Place(1, D3DVECTOR(20, 0, 0));
    dead->dead = 1;
    EXPECT_EQ(game_world.FindNearestEnemy(0, D3DVECTOR(0, 0, 0)), nullptr);
    // A ship a million units away lies beyond the search range, so nothing is found.
    Place(1, D3DVECTOR(1000000, 0, 0));
    EXPECT_EQ(game_world.FindNearestEnemy(0, D3DVECTOR(0, 0, 0)), nullptr);
    Ship *first = Place(2, D3DVECTOR(0, 500, 0));
    Place(1, D3DVECTOR(0, -500, 0));
    Ship *nearer = Place(3, D3DVECTOR(0, 0, 400));
    // Two candidates are each 500 away; the one placed earlier wins the tie.
    EXPECT_EQ(game_world.FindNearestEnemy(3, D3DVECTOR(0, 0, 0)), first);
    // Asking for side 0, the ship 400 away beats both at 500.
    EXPECT_EQ(game_world.FindNearestEnemy(0, D3DVECTOR(0, 0, 0)), nearer);
}

TEST_F(NewMatchTest, RandomEnemyWithOneCandidateIsAlwaysIt)
{
    EXPECT_EQ(game_world.PickRandomEnemy(0, D3DVECTOR(0, 0, 0)), nullptr);
    Place(0, D3DVECTOR(0, 0, 0));
    Place(1, D3DVECTOR(0, 0, 0))->dead = 1;
    Ship *only = Place(2, D3DVECTOR(0, 0, 0));
    // Twenty draws give the random choice many chances to pick wrongly when only one live enemy
    // exists.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(game_world.PickRandomEnemy(0, D3DVECTOR(0, 0, 0)), only);
}

TEST_F(NewMatchTest, SpawnPointClearance)
{
    Ship *a = Place(0, D3DVECTOR(0, 0, 0));
    const float r = a->radius;
    ASSERT_GT(r, 0.0f);
    // A ship keeps other spawns at least 10 radii away, but the ship passed as second argument is
    // left out, so its own spot counts as free.
    EXPECT_EQ(game_world.IsSpawnPointFree(D3DVECTOR(10 * r - 1, 0, 0), nullptr), 0);
    EXPECT_EQ(game_world.IsSpawnPointFree(D3DVECTOR(10 * r + 1, 0, 0), nullptr), 1);
    EXPECT_EQ(game_world.IsSpawnPointFree(D3DVECTOR(1, 0, 0), a), 1);
    Asteroid *rock = new Asteroid(2.0f, D3DVECTOR(5000, 0, 0), templates[0]);
    game_world.asteroids.Add(rock);
    // 1.5 x 50 x 2 = 150 round the rock.
    EXPECT_EQ(game_world.IsSpawnPointFree(D3DVECTOR(5149, 0, 0), nullptr), 0);
    // Just past 150 from the rock's centre, the point is free.
    EXPECT_EQ(game_world.IsSpawnPointFree(D3DVECTOR(5151, 0, 0), nullptr), 1);
}

// Finite but huge model coordinates give templates so large that no point
// on either sphere is ever clear; the match must start all the same.
TEST_F(NewMatchTest, TemplatesThatRefuseEveryPointStillStartAMatch)
{
    for (TemplateNode *t : templates)
        t->radius = 3e38f;
    player_present = 1;
    game_type = 0;
    ship_count = 3;
    game_world.NewMatch();
    ASSERT_EQ(game_world.asteroids.GetCount(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        const Asteroid *a = static_cast<Asteroid *>(game_world.asteroids.GetItem(i));
        EXPECT_NEAR(Magnitude(a->position), 15000.0f, 1.0f) << i;
    }
    // The player plus three ships are each still placed on the 15000 sphere, though no point there
    // is free.
    ASSERT_EQ(game_world.ships.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        Ship *ship = ShipAt(i);
        EXPECT_NEAR(Magnitude(ship->position), 15000.0f, 1.0f) << i;
        EXPECT_EQ(game_world.IsSpawnPointFree(ship->position, ship), 0) << i;
        // A later death looks again, and also ends.
        ship->Respawn();
        EXPECT_NEAR(Magnitude(ship->position), 15000.0f, 1.0f) << i;
    }
}

TEST_F(NewMatchTest, NameQueryIsExact)
{
    Add(new Ship(0, "Evil Hog"));
    // Matching is exact, so a name that differs in case, or is only a prefix, counts as unused.
    EXPECT_EQ(game_world.IsNameUnused("Evil Hog"), 0);
    EXPECT_EQ(game_world.IsNameUnused("evil hog"), 1);
    EXPECT_EQ(game_world.IsNameUnused("Evil"), 1);
}

class KeysTest : public ShipTest {
protected:
    void SetUp() override
    {
        ShipTest::SetUp();
        player_present = 1;
        // The player's ship is the first one placed.
        ship = Place(0, D3DVECTOR(0, 0, 0));
    }
    Ship *ship = nullptr;
};

TEST_F(KeysTest, OppositeArrowKeepsItsTurn)
{
    // 0x25, 0x27, 0x26 and 0x28 are the Windows key codes for the left, right, up and down arrows.
    game_world.OnKeyDown(0x25);
    game_world.OnKeyDown(0x27);
    // Releasing left while right is still held keeps the right turn at 1 instead of stopping.
    game_world.OnKeyUp(0x25);
    EXPECT_EQ(ship->yaw, 1.0f);
    game_world.OnKeyUp(0x27);
    EXPECT_EQ(ship->yaw, 0.0f);
    game_world.OnKeyDown(0x28);
    game_world.OnKeyDown(0x26);
    game_world.OnKeyUp(0x28);
    // In the same way, releasing down while up is held leaves pitch at -1.
    EXPECT_EQ(ship->pitch, -1.0f);
    game_world.OnKeyUp(0x26);
    EXPECT_EQ(ship->pitch, 0.0f);
}

TEST_F(KeysTest, SpaceFiresAndRevives)
{
    game_world.OnKeyDown(0x20);
    EXPECT_EQ(ship->fire, 1);
    game_world.OnKeyUp(0x20);
    EXPECT_EQ(ship->fire, 0);
    ship->dead = 1;
    // A dead ship does not fire on key down, and releasing space revives it without firing.
    game_world.OnKeyDown(0x20);
    EXPECT_EQ(ship->fire, 0);
    game_world.OnKeyUp(0x20);
    EXPECT_EQ(ship->dead, 0);
    EXPECT_EQ(ship->fire, 0);
}

TEST_F(KeysTest, ReturnCyclesWeaponsAndPauseToggles)
{
    ship->weapon = 0;
    const int32_t expected[4] = {1, 2, 3, 0};
    for (int32_t w : expected) {
        // Return cycles the weapons on key up, wrapping from 3 back to 0.
        game_world.OnKeyUp(0x0D);
        EXPECT_EQ(ship->weapon, w);
    }
    // 0x13 is the Pause key code; each release toggles paused.
    game_world.OnKeyUp(0x13);
    EXPECT_EQ(game_world.paused, 1);
    game_world.OnKeyUp(0x10013); // only the low 16 bits count
    EXPECT_EQ(game_world.paused, 0);
    game_world.paused = 0;
}

TEST_F(KeysTest, NoEffectWithoutThePlayer)
{
    player_present = 0;
    game_world.OnKeyDown(0x20);
    game_world.OnKeyDown(0x25);
    game_world.OnKeyUp(0x13);
    EXPECT_EQ(ship->fire, 0);
    EXPECT_EQ(ship->yaw, 0.0f);
    EXPECT_EQ(game_world.paused, 0);
    player_present = 1;
    // After Clear removes every ship, Pause and space change nothing, even with the player flag
    // set.
    game_world.Clear();
    game_world.OnKeyUp(0x13);
    game_world.OnKeyDown(0x20);
    EXPECT_EQ(game_world.paused, 0);
}

class EventsTest : public ShipTest {
protected:
    void SetUp() override
    {
        ShipTest::SetUp();
        // The two ships get list indexes 0 and 1, which the reports below use.
        Add(new Ship(0, "Evil Hog"));
        Add(new Ship(1, "Mad Wolf"));
    }
    std::string Text() const { return game_world.event_text; }
};

TEST_F(EventsTest, Texts)
{
    game_world.ReportGroupSuicide(0, 1);
    EXPECT_EQ(Text(), "Evil Hog and Mad Wolf committed group suicide.");
    EXPECT_EQ(game_world.event_changed, 1);
    // Each report marks the text as changed and sets the timer to 3000, even when time was still
    // left on it.
    EXPECT_EQ(game_world.event_timer, 3000);
    game_world.event_timer = 10;
    game_world.ReportAsteroidCrash(1);
    EXPECT_EQ(Text(), "Mad Wolf crashed into asteroid.");
    EXPECT_EQ(game_world.event_timer, 3000);
    game_world.ReportSuicide(0);
    const std::string s = Text();
    // Suicide picks one of three phrasings, so any of them passes.
    EXPECT_TRUE(s == "Evil Hog committed suicide." || s == "Evil Hog joined the Kamikaze ranks." ||
                s == "Evil Hog destroyed himself.")
        << s;
}

TEST_F(EventsTest, KillNamesTheWeapon)
{
    const char *weapons[4] = {"plasma gun", "plasma spray gun", "torpedo", "missile"};
    const char *verbs[5] = {"annihilated", "obliterated", "destroyed", "eradicated", "exterminated"};
    for (int32_t kind = 0; kind < 4; ++kind) {
        // The first index is the victim and the second the killer; kinds 0 to 3 name the four
        // weapons, and the verb is one of five.
        game_world.ReportKill(1, 0, kind);
        bool matched = false;
        for (const char *verb : verbs)
            matched = matched ||
                      Text() == std::string("Mad Wolf was ") + verb + " with Evil Hog's " + weapons[kind] + ".";
        EXPECT_TRUE(matched) << Text();
    }
}

TEST_F(EventsTest, LongNamesStayInTheBuffer)
{
    const std::string long_name(150, 'x');
    Ship *a = Add(new Ship(0, long_name.c_str()));
    Ship *b = Add(new Ship(1, long_name.c_str()));
    game_world.ReportKill(a->list_index, b->list_index, 3);
    // Two 150-character names are too long for the text, which is cut to 199 characters.
    EXPECT_EQ(std::strlen(game_world.event_text), 199u);
    EXPECT_EQ(Text().substr(0, 5), "xxxxx");
}

} // namespace
