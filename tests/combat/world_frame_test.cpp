/*
 * Drives World::Frame with a RecordingDevice journal and fake ships, shots, asteroids and scene
 * nodes, whose calls write lines into that journal, then compares the journal with expected
 * sequences. The tests pin down how Frame cuts elapsed time into steps of at most 25 ms, which
 * work runs every step and which only on the last, how contacts between ships, asteroids and shots
 * are resolved, and the order of render passes and states. FrameTest makes a fresh World per test
 * and routes the global journal and texture-surface hook to its device. TearDown deletes the
 * scenery globals a test may set and resets the flags, so later tests start clean.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "combat/hud.h"
#include "combat/match_doubles.h"
#include "combat/atmosphere_node.h"
#include "combat/scenery.h"
#include "combat/sky_sprites.h"
#include "combat/spinning_node.h"
#include "combat/settings.h"
#include "combat/world.h"
#include "engine/asset_indices.h"
#include "engine/texture_surface.h"

namespace {

// Transforms a point as a row vector by a Direct3D matrix, with translation in the fourth row, the
// way the device applies a recorded transform.
D3DVECTOR Apply(const D3DVECTOR &p, const D3DMATRIX &m)
{
    return D3DVECTOR(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                     p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
}

void ExpectNear(const D3DVECTOR &a, const D3DVECTOR &b, float eps = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes write to the global journal, which points at this test's device until
        // TearDown.
        world = std::make_unique<World>();
        journal = &device;
        texture_surface_hook = FakeTextureSurface;
        // destroyed_objects counts fake deletions across the whole test, so it starts at 0.
        destroyed_objects = 0;
    }
    void TearDown() override
    {
        // The globals below are scenery and flags a test may set; deleting and resetting them
        // keeps one test's objects out of the next.
        world.reset();
        delete backdrop_layer;
        delete planet_surface;
        delete planet_clouds;
        delete planet_atmosphere;
        delete sun_sprite;
        backdrop_layer = planet_surface = planet_clouds = nullptr;
        planet_atmosphere = nullptr;
        sun_sprite = nullptr;
        journal = nullptr;
        texture_surface_hook = nullptr;
        player_present = 0;
    }

    FakeShip *AddShip(const std::string &tag, int32_t side, D3DVECTOR where)
    {
        FakeShip *ship = new FakeShip(tag, side, where);
        // The ship keeps its index in world->ships, and hit lines name ships in that order, as
        // ship0, ship1 and so on.
        ship->list_index = world->ships.Add(ship);
        return ship;
    }
    FakeShot *AddShot(const std::string &tag)
    {
        FakeShot *shot = new FakeShot(tag);
        world->projectiles.Add(shot);
        return shot;
    }
    FakeAsteroid *AddAsteroid(const char *tag)
    {
        FakeAsteroid *asteroid = new FakeAsteroid(tag);
        world->asteroids.Add(asteroid);
        return asteroid;
    }

    // The journal lines that start with one of the prefixes.
    std::vector<std::string> Lines(std::initializer_list<const char *> prefixes) const
    {
        std::vector<std::string> out;
        // Each journal line is kept at most once, in journal order, even if several prefixes match
        // it.
        for (const std::string &line : device.Lines())
            for (const char *p : prefixes)
                if (line.compare(0, std::strlen(p), p) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    RecordingDevice device;
    std::unique_ptr<World> world;
};

TEST_F(FrameTest, SixtyMillisecondsAreThreeStepsWithTheOnceAFrameWorkOnTheLast)
{
    AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddShip("s1", 1, D3DVECTOR(1000, 0, 0));
    AddAsteroid("a0");
    AddShot("p0");
    world->last_frame_time = 1000;
    world->Frame(1060, &device);
    // 60 ms becomes steps at 1025 and 1050, then a short 10 ms step at 1060. Every step updates
    // ships and shots and tests each shot against every asteroid and ship. Only the last step sets
    // the view, updates asteroids and collides ships with them.
    const std::vector<std::string> expected = {
        "update s0 t=1025", "update s1 t=1025", "update p0 t=1025", "hit p0 a0", "hit p0 ship0", "hit p0 ship1",
        "update s0 t=1050", "update s1 t=1050", "update p0 t=1050", "hit p0 a0", "hit p0 ship0", "hit p0 ship1",
        "update s0 t=1060", "update s1 t=1060", "transform VIEW",   "update a0 t=1060", "collide s0 a0",
        "collide s1 a0",    "update p0 t=1060", "hit p0 a0",        "hit p0 ship0",     "hit p0 ship1",
    };
    EXPECT_EQ(Lines({"update", "hit", "collide", "transform VIEW"}), expected);
    EXPECT_EQ(world->last_frame_time, 1060);
    // Both the world and its camera end on the frame's time.
    EXPECT_EQ(world->camera.last_time, 1060);
}

TEST_F(FrameTest, StepPlanCutsTheElapsedTimeIntoSteps)
{
    // Steps are 25 ms long from the last frame time, with a shorter final step for the remainder.
    // 1000 to 1026 gives 1025 and 1026. -16 to 20 is 36 ms, which gives -16 + 25 = 9 and then 20.
    const struct {
        int32_t last, now;
        std::vector<std::string> steps;
    } cases[] = {
        {1000, 1000, {"t=1000"}},
        {1000, 1007, {"t=1007"}},
        {1000, 1025, {"t=1025"}},
        {1000, 1026, {"t=1025", "t=1026"}},
        {1000, 1050, {"t=1025", "t=1050"}},
        {1000, 1075, {"t=1025", "t=1050", "t=1075"}},
        // The first frame ever has no elapsed time: one step at time 0.
        {0, 5000, {"t=0"}},
        // A wrapped tick count still gives the small difference.
        {-16, 20, {"t=9", "t=20"}},
    };
    AddShip("s", 0, D3DVECTOR(0, 0, 0));
    for (const auto &c : cases) {
        device.calls.clear();
        world->last_frame_time = c.last;
        world->Frame(c.now, &device);
        std::vector<std::string> steps;
        for (const std::string &line : Lines({"update s "}))
            steps.push_back(line.substr(9));
        EXPECT_EQ(steps, c.steps) << c.last << " -> " << c.now;
        EXPECT_EQ(world->last_frame_time, c.now);
    }
}

TEST_F(FrameTest, FlareBrightensWithTheCappedTickFactor)
{
    // The flare rises by 0.01 times the tick factor (elapsed ms over 40, capped at 1.5). 20 ms
    // adds 0.005; 100 ms would add 0.025 but adds only 0.015.
    world->Frame(5000, &device); // first frame: dt 1
    EXPECT_FLOAT_EQ(world->flare_level, 0.01f);
    world->Frame(5020, &device); // dt 0.5
    EXPECT_FLOAT_EQ(world->flare_level, 0.015f);
    world->Frame(5120, &device); // dt 2.5, capped at 1.5
    EXPECT_FLOAT_EQ(world->flare_level, 0.03f);
    // Near the top, the level is held at 1.0 rather than passing it.
    world->flare_level = 0.999f;
    world->Frame(5160, &device);
    EXPECT_EQ(world->flare_level, 1.0f);
}

TEST_F(FrameTest, EventTimerCountsDownByTheElapsedTime)
{
    world->event_timer = 100;
    world->last_frame_time = 1000;
    world->Frame(1060, &device);
    // The timer drops by the whole elapsed time and is not held at 0: 40 - 140 = -100.
    EXPECT_EQ(world->event_timer, 40);
    world->Frame(1200, &device);
    EXPECT_EQ(world->event_timer, -100);
    world->event_changed = 1;
    world->Frame(1210, &device);
    // The change flags are reset at the end of a frame, including scores_changed, which a new
    // World starts at 1.
    EXPECT_EQ(world->event_changed, 0);
    EXPECT_EQ(world->scores_changed, 0);
}

TEST_F(FrameTest, PausedFrameRunsOneStepOfLengthZeroAndShowsThePausePicture)
{
    AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddAsteroid("a0");
    world->effects.Add(new FakeNode("f0"));
    world->paused = 1;
    world->last_frame_time = 1000;
    world->flare_level = 0.5f;
    world->event_timer = 2000;
    // The pause picture draws this quad, so it must exist before the frame.
    world->pause_quad = new D3DVERTEX[4]();
    // Set for this frame only and put back after it, so the global does not leak into later tests.
    crosshair_texture = 42;
    world->Frame(5000, &device);
    crosshair_texture = -1;

    // A paused frame runs one step at the old time, 1000 rather than 5000, and still updates
    // asteroids and effects. last_frame_time, the flare and the event timer are left as they were.
    EXPECT_EQ(Lines({"update", "transform VIEW"}),
              (std::vector<std::string>{"update s0 t=1000", "transform VIEW", "update a0 t=1000", "update f0 t=1000"}));
    EXPECT_EQ(world->last_frame_time, 1000);
    EXPECT_EQ(world->flare_level, 0.5f);
    EXPECT_EQ(world->event_timer, 2000);

    // The pause picture comes last: HUD material, "press02.jpg", the HUD
    // plane 750 ahead of the eye, one strip of the pause quad.
    const std::vector<std::string> lines = device.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"material", "texture0=tex40", "transform WORLD",
                                        "draw TRIANGLESTRIP 0x112 n=4"}));
    // Counting back from the end, the material is fourth from last and the world transform second
    // from last.
    const DeviceCall &material = device.calls[device.calls.size() - 4];
    EXPECT_EQ(material.material.diffuse.r, hud_red);
    EXPECT_EQ(material.material.diffuse.g, hud_green);
    EXPECT_EQ(material.material.emissive.g, 1.0f);
    EXPECT_EQ(material.material.emissive.a, 0.0f);
    EXPECT_EQ(material.material.diffuse.a, 1.0f);
    const DeviceCall &transform = device.calls[device.calls.size() - 2];
    // The camera looks from (0, 0, -4000) to the origin.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), transform.matrix), D3DVECTOR(0, 0, -3250));
    // In the HUD plane x points up the screen, z to its left (-x of the
    // world here), y back toward the eye.
    ExpectNear(Apply(D3DVECTOR(1, 0, 0), transform.matrix), D3DVECTOR(0, 1, -3250));
    ExpectNear(Apply(D3DVECTOR(0, 0, 1), transform.matrix), D3DVECTOR(-1, 0, -3250));
    ExpectNear(Apply(D3DVECTOR(0, 1, 0), transform.matrix), D3DVECTOR(0, 0, -3251));
    // The strip is drawn straight from pause_quad.
    EXPECT_EQ(device.calls.back().vertices, world->pause_quad);

    // Not paused: no pause picture.
    world->paused = 0;
    device.calls.clear();
    world->Frame(5010, &device);
    EXPECT_TRUE(Lines({"draw TRIANGLESTRIP"}).empty());
}

TEST_F(FrameTest, RecordingShowsThePassesAndRenderStatesInOrder)
{
    // Leaves s0 as the first ship, the one whose draws are missing below while player_present is
    // 1.
    world->ships.Clear();
    player_present = 1;
    AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddShip("s1", 1, D3DVECTOR(1000, 0, 0));
    AddShip("s2", 2, D3DVECTOR(2000, 0, 0));
    AddAsteroid("a0");
    AddShot("p0");
    world->star_sprites.Add(new FakeNode("star0"));
    StarCluster *cluster = new StarCluster{};
    cluster->vertices = new D3DVERTEX[3]();
    cluster->vertex_count = 3;
    cluster->material.emissive = {0.3f, 0.3f, 0.4f, 0.0f};
    world->star_clusters.Add(cluster);
    world->explosions.Add(new FakeNode("e0", 1));
    world->effects.Add(new FakeNode("f0", 5));
    backdrop_layer = new FakeScenery<SpinningNode>("backdrop", 0.0f);
    planet_surface = new FakeScenery<SpinningNode>("surface", 0.0f);
    planet_atmosphere = new FakeScenery<AtmosphereNode>("atmosphere");
    planet_clouds = new FakeScenery<SpinningNode>("clouds", 0.0f);
    sun_sprite = new FakeScenery<SunSprite>("sun", 900.0f, D3DVECTOR(4000, 2000, -4000));
    planet_texture = 9;
    cloud_texture = 11;
    // The ambient is read back with "get AMBIENT" and restored after each full-white pass, which
    // is why 00404040 comes back in the expected lines.
    device.states[D3DRENDERSTATE_AMBIENT] = 0x00404040;
    world->camera.eye = D3DVECTOR(1, 2, 3);
    world->planet_offset = D3DVECTOR(100, 0, 50);
    world->last_frame_time = 1000;

    // 10 ms is one step.
    world->Frame(1010, &device);
    planet_texture = cloud_texture = -1;

    const std::vector<std::string> expected = {
        // The one step.
        "update s0 t=1010", "update s1 t=1010", "update s2 t=1010", "transform VIEW", "update a0 t=1010",
        "collide s0 a0", "collide s1 a0", "collide s2 a0", "update p0 t=1010", "hit p0 a0", "hit p0 ship0",
        "hit p0 ship1", "hit p0 ship2",
        // Sky: no depth, full ambient, sun light off.
        "ZENABLE=0", "ZWRITEENABLE=0", "get AMBIENT", "AMBIENT=FFFFFFFF", "light0=0", "draw backdrop tex=10",
        "ALPHABLENDENABLE=1", "draw star0", "texture0=none", "transform WORLD", "material",
        "draw POINTLIST 0x112 n=3", "AMBIENT=00404040", "light0=1", "draw sun",
        // Planet, atmosphere, clouds.
        "ALPHABLENDENABLE=0", "draw surface tex=9", "ALPHABLENDENABLE=1", "draw atmosphere", "SRCBLEND=SRCALPHA",
        "DESTBLEND=INVSRCALPHA", "draw clouds tex=11", "SRCBLEND=ONE", "DESTBLEND=ONE", "ALPHABLENDENABLE=0",
        // Opaque objects; the player's ship is not drawn.
        "ZENABLE=1", "ZWRITEENABLE=1", "FOGENABLE=1", "draw s1", "draw s2", "draw a0", "draw p0",
        "ZWRITEENABLE=0", "ALPHABLENDENABLE=1",
        // Blended pass.
        "get AMBIENT", "AMBIENT=FFFFFFFF", "light0=0", "transparent s1", "transparent s2", "transparent p0",
        "SRCBLEND=SRCALPHA", "DESTBLEND=INVSRCALPHA", "update e0 t=1010", "delete e0", "SRCBLEND=ONE",
        "DESTBLEND=ONE", "AMBIENT=00404040", "light0=1", "update f0 t=1010",
        // Lens flare and HUD follow with depth and fog off.
        "ZENABLE=0", "FOGENABLE=0",
    };
    // The lens flare and the status display draw after this; the frame's own
    // passes are everything up to there.
    const std::vector<std::string> lines = device.Lines();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);

    // Parent matrices: the sky at the eye, the planet at eye + offset, the
    // clouds scaled by 1.05 about the planet's centre.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), backdrop_layer->parent_matrix), D3DVECTOR(1, 2, 3));
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), sun_sprite->parent_matrix), D3DVECTOR(1, 2, 3));
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), static_cast<SceneNode *>(world->star_sprites.GetItem(0))->parent_matrix),
               D3DVECTOR(1, 2, 3));
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), planet_surface->parent_matrix), D3DVECTOR(101, 2, 53));
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), planet_atmosphere->parent_matrix), D3DVECTOR(101, 2, 53));
    // A point 10 along x lands 10 x 1.05 = 10.5 beyond the planet centre (101, 2, 53), so x is
    // 111.5.
    ExpectNear(Apply(D3DVECTOR(10, 0, 0), planet_clouds->parent_matrix), D3DVECTOR(111.5f, 2, 53));
    const std::vector<DeviceCall> points = device.Find("draw POINTLIST");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].vertices, cluster->vertices);
    // The prefix above holds exactly one world transform (the clusters');
    // the flare and the status display set their own after it.
    const std::vector<DeviceCall> worlds = device.Find("transform WORLD");
    ASSERT_GE(worlds.size(), 1u);
    // The clusters are drawn at the eye, as the rest of the sky is.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), worlds[0].matrix), D3DVECTOR(1, 2, 3));
    EXPECT_EQ(device.Find("material")[0].material.emissive.b, 0.4f);
    // e0, made with 1, is deleted after its update; f0, made with 5, stays.
    EXPECT_EQ(world->explosions.GetCount(), 0);
    EXPECT_EQ(world->effects.GetCount(), 1);
}

TEST_F(FrameTest, WithoutAPlayerEveryShipIsDrawn)
{
    AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddShip("s1", 1, D3DVECTOR(1000, 0, 0));
    // player_present is 0 after TearDown, so no ship is skipped in the opaque or the blended pass.
    world->Frame(10, &device);
    EXPECT_EQ(Lines({"draw s", "transparent s"}),
              (std::vector<std::string>{"draw s0", "draw s1", "transparent s0", "transparent s1"}));
}

TEST_F(FrameTest, ShipContacts)
{
    // Ships touch at 15 apart but not at 20. Both die on contact. Ships of the same side each lose
    // a point, ships of different sides lose none, and when a ship rams a wreck only the live ship
    // loses a point.
    const struct {
        const char *what;
        int32_t side_a, side_b;
        float distance;
        bool b_dead_before;
        bool a_dies, b_dies;
        int32_t score_a, score_b;
    } cases[] = {
        {"same side", 0, 0, 15.0f, false, true, true, -1, -1},
        {"other sides", 0, 1, 15.0f, false, true, true, 0, 0},
        {"into a wreck", 0, 1, 15.0f, true, true, true, -1, 0},
        {"just apart", 0, 0, 20.0f, false, false, false, 0, 0},
        {"far apart", 0, 0, 500.0f, false, false, false, 0, 0},
    };
    for (const auto &c : cases) {
        // Clear empties the lists between cases, so each case starts with just a and b at indexes
        // 0 and 1.
        world->Clear();
        device.calls.clear();
        FakeShip *a = AddShip("a", c.side_a, D3DVECTOR(0, 0, 0));
        FakeShip *b = AddShip("b", c.side_b, D3DVECTOR(c.distance, 0, 0));
        b->dead = c.b_dead_before ? 1 : 0;
        world->last_frame_time = 1000;
        world->Frame(1010, &device);
        EXPECT_EQ(a->dead == 1, c.a_dies) << c.what;
        EXPECT_EQ(b->dead == 1, c.b_dies) << c.what;
        EXPECT_EQ(a->score, c.score_a) << c.what;
        EXPECT_EQ(b->score, c.score_b) << c.what;
        // A wreck is not damaged again.
        EXPECT_EQ(Lines({"damage b"}).size(), (c.b_dies && !c.b_dead_before) ? 1u : 0u) << c.what;
    }
}

TEST_F(FrameTest, AShipTakesPartInOneContactPerStepAsTheFirstOfAPair)
{
    FakeShip *a = AddShip("a", 0, D3DVECTOR(0, 0, 0));
    FakeShip *b = AddShip("b", 0, D3DVECTOR(5, 0, 0));
    FakeShip *c = AddShip("c", 0, D3DVECTOR(0, 5, 0));
    world->last_frame_time = 1000;
    world->Frame(1010, &device);
    // All three ships touch, but a pairs only with b, and b, already in a contact, does not pair
    // with c. Each of a and b takes 100 damage.
    EXPECT_EQ(Lines({"damage"}), (std::vector<std::string>{"damage a 100", "damage b 100"}));
    EXPECT_EQ(a->score, -1);
    EXPECT_EQ(b->score, -1);
    EXPECT_EQ(c->dead, 0);
    EXPECT_EQ(c->score, 0);
}

TEST_F(FrameTest, AShipDeadOnAnAsteroidIsSkippedAsFirstButHitAsSecond)
{
    FakeShip *s0 = AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    FakeShip *s1 = AddShip("s1", 0, D3DVECTOR(15, 0, 0));
    FakeShip *s2 = AddShip("s2", 0, D3DVECTOR(30, 0, 0));
    s1->crash_on_asteroid = true;
    AddAsteroid("a0");
    world->last_frame_time = 1000;
    world->Frame(1010, &device);
    // s1 crashed; s0 then rams the wreck and loses a point; s1 is not asked
    // as the first of a pair, so s2 lives.
    EXPECT_EQ(Lines({"collide", "damage"}),
              (std::vector<std::string>{"collide s0 a0", "collide s1 a0", "collide s2 a0", "damage s0 100"}));
    EXPECT_EQ(s0->dead, 1);
    EXPECT_EQ(s0->score, -1);
    EXPECT_EQ(s2->dead, 0);
    EXPECT_EQ(s1->score, 0);
}

TEST_F(FrameTest, DeadShipsAreNotTestedAgainstAsteroids)
{
    FakeShip *s0 = AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddShip("s1", 1, D3DVECTOR(500, 0, 0));
    s0->dead = 1;
    FakeShip *s2 = AddShip("s2", 2, D3DVECTOR(1000, 0, 0));
    s2->crash_on_asteroid = true;
    AddAsteroid("a0");
    AddAsteroid("a1");
    world->last_frame_time = 1000;
    world->Frame(1010, &device);
    // s2 stops at the asteroid that killed it.
    EXPECT_EQ(Lines({"collide"}), (std::vector<std::string>{"collide s1 a0", "collide s1 a1", "collide s2 a0"}));
}

TEST_F(FrameTest, DeadShotsAreDeletedAtOnceAndTheRestKeepTheirOrder)
{
    AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    AddShip("s1", 1, D3DVECTOR(1000, 0, 0));
    AddAsteroid("a0");
    AddAsteroid("a1");
    FakeShot *p0 = AddShot("p0");
    FakeShot *p3 = AddShot("p3");
    FakeShot *p1 = AddShot("p1");
    FakeShot *p2 = AddShot("p2");
    FakeShot *p4 = AddShot("p4");
    p0->die_in_update = true;
    p1->die_on_asteroid = true;
    p2->die_on_ship = true;
    world->last_frame_time = 1000;
    world->Frame(1010, &device);
    // p0 dies in its update and is deleted before any hit test. p1 stops at the asteroid it dies
    // on and p2 at ship0, so their later hit tests are skipped.
    const std::vector<std::string> expected = {
        "update p0 t=1010", "delete p0",
        "update p3 t=1010", "hit p3 a0",  "hit p3 a1",    "hit p3 ship0", "hit p3 ship1",
        "update p1 t=1010", "hit p1 a0",  "delete p1",
        "update p2 t=1010", "hit p2 a0",  "hit p2 a1",    "hit p2 ship0", "delete p2",
        "update p4 t=1010", "hit p4 a0",  "hit p4 a1",    "hit p4 ship0", "hit p4 ship1",
    };
    EXPECT_EQ(Lines({"update p", "hit p", "delete p"}), expected);
    // Survivors keep their list order, and 3 fakes are deleted.
    ASSERT_EQ(world->projectiles.GetCount(), 2);
    EXPECT_EQ(world->projectiles.GetItem(0), p3);
    EXPECT_EQ(world->projectiles.GetItem(1), p4);
    EXPECT_EQ(destroyed_objects, 3);
}

TEST_F(FrameTest, EffectsAdvanceOncePerFrameAndGoWhenDead)
{
    world->explosions.Add(new FakeNode("e0", 2));
    world->effects.Add(new FakeNode("f0", 1));
    world->effects.Add(new FakeNode("f1", 3));
    world->last_frame_time = 1000;
    // 100 ms is four steps, yet each explosion and effect updates once, at the frame's time. f0,
    // made with 1, is deleted, while f1 and e0 stay.
    world->Frame(1100, &device);
    EXPECT_EQ(Lines({"update", "delete"}),
              (std::vector<std::string>{"update e0 t=1100", "update f0 t=1100", "delete f0", "update f1 t=1100"}));
    EXPECT_EQ(world->explosions.GetCount(), 1);
    ASSERT_EQ(world->effects.GetCount(), 1);
    EXPECT_STREQ(static_cast<SceneNode *>(world->effects.GetItem(0))->name, "f1");
}

TEST_F(FrameTest, ALongGapIsSimulatedWholeAndEnds)
{
    FakeShip *ship = AddShip("s0", 0, D3DVECTOR(0, 0, 0));
    ship->quiet = true;
    AddAsteroid("a0");
    world->last_frame_time = 1000;
    const int32_t hour = 3600 * 1000;
    world->Frame(1000 + hour, &device);
    // The whole hour is simulated: 3,600,000 ms / 25 = 144,000 ship updates, counted on the ship
    // instead of read from the journal. The asteroid still updates once, at the end.
    EXPECT_EQ(ship->updates, hour / 25);
    EXPECT_EQ(Lines({"update a0"}), (std::vector<std::string>{"update a0 t=" + std::to_string(1000 + hour)}));
    EXPECT_EQ(world->camera.last_time, 1000 + hour);
}

} // namespace
