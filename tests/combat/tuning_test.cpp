/*
 * Checks the global tuning values: the fixed block, the values derived from it, and the small
 * helpers for texture sizes and angles. EarlyReader copies the derived values during this file's
 * static initialisation, and a later test compares those copies with the run-time values. That
 * test fails if the values were only filled in by initialisation that ran after this file's.
 */
#include <gtest/gtest.h>

#include "combat/tuning.h"

namespace {

// Read during static initialisation of this file, which may run before or
// after the tuning block's file: the values must already be there.
struct EarlyReader {
    float spray_width_seen = spray_width;
    float missile_turn_seen = missile_turn;
    float spray_aim_seen = spray_aim_radius_sq;
    float turn_step_seen = turn_step;
    float tick_seen = tick_ms;
};
EarlyReader early;

TEST(TuningTest, DerivedValuesMatchTheirFormulas)
{
    // Each derived value is checked twice. EXPECT_EQ against the same formula catches any other
    // rounding or order of terms, and the float comparison against a literal catches a change to
    // the inputs.
    EXPECT_EQ(spray_width, 2.0f * spray_spread);
    EXPECT_FLOAT_EQ(spray_width, 0.02f);
    EXPECT_EQ(missile_turn, missile_speed * 5.0f * turn_per_tick);
    EXPECT_FLOAT_EQ(missile_turn, 20.0f);
    EXPECT_EQ(spray_aim_radius_sq, spray_spread * bolt_speed * spray_spread * bolt_speed * 5.0f);
    // 80 = (spray_spread * bolt_speed)^2 * 5, so spray_spread * bolt_speed is 4.
    EXPECT_NEAR(spray_aim_radius_sq, 80.0f, 1e-4f);
    EXPECT_EQ(turn_step, ship_speed * turn_per_tick);
    EXPECT_FLOAT_EQ(turn_step, 1.0f);
}

TEST(TuningTest, DerivedValuesAreSetBeforeAnyOtherStaticInitialisation)
{
    EXPECT_EQ(early.spray_width_seen, spray_width);
    EXPECT_EQ(early.missile_turn_seen, missile_turn);
    EXPECT_EQ(early.spray_aim_seen, spray_aim_radius_sq);
    EXPECT_EQ(early.turn_step_seen, turn_step);
    EXPECT_EQ(early.tick_seen, 40.0f);
}

TEST(TuningTest, BlockHoldsItsValues)
{
    EXPECT_EQ(tick_ms, 40.0f);
    EXPECT_EQ(base_health, 200);
    EXPECT_EQ(max_shot_sounds, 30);
    EXPECT_EQ(bolt_flight_ms + bolt_fade_ms, 3000);
    EXPECT_EQ(gun_aim_radius_sq, 150.0f * 150.0f);
    EXPECT_EQ(torpedo_aim_radius_sq, 120.0f * 120.0f);
    EXPECT_EQ(texture_sizes[0], 1);
    EXPECT_EQ(texture_sizes[9], 512);
}

TEST(TuningTest, TurningRadiusIsOneUntilComputed)
{
    // Relies on nothing in the process having called ComputeTurningRadius before this point, since
    // it checks the starting value 1.0.
    EXPECT_EQ(turning_radius, 1.0f);
    ComputeTurningRadius();
    EXPECT_NEAR(turning_radius, 2500.4f, 0.5f);
    const float first = turning_radius;
    // A second call gives the same value, so the computation does not build on its previous
    // result.
    ComputeTurningRadius();
    EXPECT_EQ(turning_radius, first);
}

TEST(TuningTest, NextPowerOfTwoIsStrictlyGreater)
{
    const struct {
        int size, expected;
    } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 4}, {15, 16}, {16, 32}, {255, 256}, {256, 512},
                 {511, 512}, {512, 512}, {100000, 512}, {-5, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.size), c.expected) << c.size;
}

TEST(TuningTest, TurnDirectionTakesTheShorterWay)
{
    // From 0.1 to 6.2, the short way crosses 0 going down, about 0.18 radians against 6.1, so the
    // direction is -1. An exact half turn also gives -1, and equal angles give 0.
    EXPECT_EQ(TurnDirection(0.1f, 6.2f), -1);
    EXPECT_EQ(TurnDirection(6.2f, 0.1f), 1);
    EXPECT_EQ(TurnDirection(0.0f, 3.14159265f), -1); // a tie
    EXPECT_EQ(TurnDirection(1.0f, 2.0f), 1);
    EXPECT_EQ(TurnDirection(2.0f, 1.0f), -1);
    EXPECT_EQ(TurnDirection(1.5f, 1.5f), 0);
}

TEST(TuningTest, AngleDistanceIsTheShorterArc)
{
    // Across the wrap, the distance is 0.1 + 2π - 6.2 ≈ 0.1832, the same in either order.
    EXPECT_NEAR(AngleDistance(0.1f, 6.2f), 0.1f + 6.2831855f - 6.2f, 1e-5f);
    EXPECT_NEAR(AngleDistance(6.2f, 0.1f), 0.1831855f, 1e-5f);
    EXPECT_EQ(AngleDistance(1.0f, 1.0f), 0.0f);
    EXPECT_NEAR(AngleDistance(1.0f, 2.5f), 1.5f, 1e-6f);
}

} // namespace
