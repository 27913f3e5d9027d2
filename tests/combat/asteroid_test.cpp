/*
 * Tests Asteroid and FallingAsteroid through the ShotsTest fixture. It covers the spin rates and
 * drift set at construction, angle wrapping, the tumble and world matrix that Update builds,
 * drawing that depends on the device's status, and the falling rock's burst of sprite effects over
 * the planet.
 */
#include <cmath>

#include "combat/asteroid.h"
#include "combat/scenery.h"
#include "combat/sprite_effect.h"
#include "combat/tuning.h"
#include "combat/shots_fixture.h"

namespace {

using AsteroidTest = ShotsTest;

TEST_F(AsteroidTest, SpinRatesAlwaysFormAVectorOfLengthMin)
{
    TestTemplate rock(30.0f);
    // Fifty constructions repeat the length check over many spin-rate draws.
    for (int k = 0; k < 50; ++k) {
        Asteroid a(1.5f, 100, 0, 0, &rock);
        EXPECT_NEAR(std::sqrt(a.spin_rates[0] * a.spin_rates[0] + a.spin_rates[1] * a.spin_rates[1] +
                              a.spin_rates[2] * a.spin_rates[2]),
                    0.01f, 1e-6f);
        EXPECT_EQ(a.model_radius, 30.0f);
        // Drift points at the origin and is kept, not applied.
        ExpectNear(a.drift, D3DVECTOR(-5.0f, 0, 0));
    }
}

TEST_F(AsteroidTest, AnglesWrapIntoOneTurn)
{
    const float two_pi = 6.2831853f;
    struct Case {
        float in, out;
    } cases[] = {{6.3f, 6.3f - two_pi}, {-0.1f, -0.1f + two_pi}, {-7.0f, -7.0f + 2 * two_pi},
                 {13.0f, 13.0f - 2 * two_pi}, {1.0f, 1.0f}};
    for (const Case &c : cases)
        EXPECT_NEAR(WrapAngle(c.in), c.out, 1e-4f) << c.in;
}

TEST_F(AsteroidTest, TumblesAboutYAndNeverMoves)
{
    TestTemplate rock(30.0f);
    Asteroid a(2.0f, 100, 200, 300, &rock);
    a.spin_rates[0] = 0.01f;
    a.spin_rates[1] = 0.02f;
    a.spin_rates[2] = -0.005f;
    // The first update at 1000 ms turns nothing yet, so every angle stays 0.
    a.Update(1000, nullptr);
    EXPECT_EQ(a.angles[0], 0.0f);
    // The first update already places the rock.
    ExpectNear(Apply(D3DVECTOR(0, 0, 0), a.world), D3DVECTOR(100, 200, 300));
    // 40 ms later is one tick: each angle moves by its rate, and the negative z rate wraps to just
    // under 2π.
    a.Update(1040, nullptr);
    EXPECT_NEAR(a.angles[0], 0.01f, 1e-6f);
    EXPECT_NEAR(a.angles[1], 0.02f, 1e-6f);
    EXPECT_NEAR(a.angles[2], 6.2831853f - 0.005f, 1e-4f);
    // A long frame counts 1.5 ticks.
    a.Update(3040, nullptr);
    // 2000 ms counts 1.5 ticks, so angle 0 goes from 0.01 to 0.01 + 0.015 = 0.025.
    EXPECT_NEAR(a.angles[0], 0.025f, 1e-6f);
    ExpectNear(a.position, D3DVECTOR(100, 200, 300));
    // world = scale x turn about y by the sum x translation.
    const float turn = 0.025f + 0.05f - 0.0125f;
    const D3DVECTOR p = Apply(D3DVECTOR(1, 0, 0), a.world);
    // Scale 2 stretches (1, 0, 0) to length 2, which is then turned about y and moved to the
    // rock's position.
    ExpectNear(p, D3DVECTOR(100 + 2 * std::cos(turn), 200, 300 - 2 * std::sin(turn)));
    ExpectNear(Apply(D3DVECTOR(0, 1, 0), a.world), D3DVECTOR(100, 202, 300));
}

TEST_F(AsteroidTest, DrawsOnlyWhenItsSphereMayBeVisible)
{
    ViewDevice device;
    TestTemplate rock(30.0f);
    Asteroid a(2.0f, 0, 0, 500, &rock);
    a.Update(1000, &device);
    a.Draw(&device);
    ASSERT_EQ(rock.renders, 1);
    // The template is rendered with the rock's own world matrix, byte for byte.
    EXPECT_EQ(std::memcmp(&rock.drawn_with, &a.world, sizeof(D3DMATRIX)), 0);
    device.status = 0x00002000;
    a.Update(1040, &device);
    a.Draw(&device);
    EXPECT_EQ(rock.renders, 1);
    // Without a template nothing is drawn or hit.
    Asteroid bare(1.0f, 0, 0, 0, nullptr);
    bare.Update(1000, &device);
    bare.Draw(&device);
}

TEST_F(AsteroidTest, FallingAsteroidBurstsOnThePlanet)
{
    TestTemplate rock(20.0f);
    // The model and the planet radius are globals; they are cleared at the end so that later tests
    // do not see them.
    falling_asteroid_model = &rock;
    planet_radius = 1200.0f;
    // The rock already lies inside the 1200 radius, yet only the second update bursts it.
    FallingAsteroid f(1.0f, 0, 0, 1000, D3DVECTOR(0, 0, -1));
    f.Update(1000, nullptr);
    EXPECT_EQ(f.dead, 0);
    f.Update(1040, nullptr);
    EXPECT_EQ(f.dead, 1);
    EXPECT_LT(game_world.effects.GetCount(), fall_burst_range);
    for (int32_t i = 0; i < game_world.effects.GetCount(); ++i) {
        SpriteEffect *e = static_cast<SpriteEffect *>(game_world.effects.GetItem(i));
        // Just above the planet's surface.
        EXPECT_GE(Magnitude(e->position), 1200.0f + 10.0f - 1e-2f);
    }
    ClearList(game_world.effects);
    f.Burst(1, 0, 0, 1500);
    EXPECT_EQ(game_world.effects.GetCount(), 0);
    // At the same point, a burst with 1 adds no effect and a burst with 3 adds two.
    f.Burst(3, 0, 0, 1500);
    EXPECT_EQ(game_world.effects.GetCount(), 2);
    falling_asteroid_model = nullptr;
    planet_radius = 0.0f;
}

TEST_F(AsteroidTest, FallingAsteroidWithoutTemplateDoesNotHang)
{
    planet_radius = 0.0f;
    // With no planet and no model, ten updates of 40 ms must each return, keep the rock alive,
    // move it toward lower z and add no effect.
    FallingAsteroid f(1.0f, 0, 0, 5000, D3DVECTOR(0, 0, -1));
    f.Update(1000, nullptr);
    for (int k = 1; k <= 10; ++k)
        f.Update(1000 + 40 * k, nullptr);
    EXPECT_EQ(f.dead, 0);
    EXPECT_EQ(game_world.effects.GetCount(), 0);
    EXPECT_LT(f.position.z, 5000.0f);
}

} // namespace
