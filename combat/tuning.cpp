/*
 * Defines the combat tuning values as constants fixed at compile time, the constants derived from
 * them, and turning_radius, the one value computed at run time. NextPowerOfTwo picks texture sides
 * from texture_sizes; the marker label uses it. AngleDistance and TurnDirection compare angles on
 * a circle of 2 pi.
 */
#include "combat/tuning.h"

#include <cmath>

#include "engine/numeric.h"

// The block is constant data: constexpr makes the compiler fill it in, so
// no other file's static initialisation can ever see it unset. The derived
// values follow right after their inputs for the same reason.
extern constexpr int marker_short_ms = 2500;
extern constexpr int marker_long_ms = 6000;
extern constexpr float bolt_speed = 400.0f;
extern constexpr int bolt_flight_ms = 1500;
extern constexpr int bolt_fade_ms = 1500;
extern constexpr float bolt_damage = 10.0f;
extern constexpr float bolt_size = 40.0f;
extern constexpr float spray_spread = 0.01f;
extern constexpr float turn_per_tick = 0.02f;
extern constexpr int missile_arming_ms = 500;
extern constexpr int missile_flight_ms = 10000;
extern constexpr float missile_damage = 30.0f;
extern constexpr float missile_speed = 200.0f;
extern constexpr float torpedo_speed = 200.0f;
extern constexpr int torpedo_flight_ms = 5000;
extern constexpr float torpedo_damage = 100.0f;
extern constexpr int trail_interval_ms = 30;
extern constexpr float ai_steer_rate = 0.1f;
extern constexpr float flame_flicker_rate = 0.01f;
extern constexpr int gun_refire_ms = 150;
extern constexpr int spray_pause_ms = 2000;
extern constexpr int spray_refire_ms = 50;
extern constexpr int spray_burst_shots = 20;
extern constexpr int launcher_reload_ms = 10000;
extern constexpr int missile_refire_ms = 30000;
extern constexpr int torpedo_refire_ms = 1000;
extern constexpr int ai_dodge_ms = 1000;
extern constexpr int respawn_delay_ms = 2000;
extern constexpr int base_health = 200;
extern constexpr int bonus_health_range = 150;
extern constexpr int ai_retarget_ms = 30000;
extern constexpr float gun_aim_radius_sq = 22500.0f;
extern constexpr float torpedo_aim_radius_sq = 14400.0f;
extern constexpr float tick_ms = 40.0f;
extern constexpr int crosshair_frame_ms = 50;
extern constexpr int crosshair_pause_ms = 1000;
extern constexpr float ship_speed = 50.0f;
float turning_radius = 1.0f;
extern constexpr float fall_gravity = 0.1f;
extern constexpr float asteroid_drift_speed = 5.0f;
extern constexpr float asteroid_spin_min = 0.01f;
extern constexpr float asteroid_spin_range = 0.01f;
extern constexpr float fall_fade_start = 1500.0f;
extern constexpr float fall_fade_length = 500.0f;
extern constexpr float fall_speed_min = 3.5f;
extern constexpr float fall_speed_range = 3.0f;
extern constexpr int fall_burst_range = 3;
extern constexpr int smoke_frame_ms = 60;
extern constexpr int wave_frame_ms = 30;
extern constexpr int debris_frame_ms = 50;
extern constexpr int max_shot_sounds = 30;
extern constexpr float fall_trail_spacing = 0.9f;
extern constexpr float debris_spread = 0.8f;
extern constexpr int billboard_frame_ms = 50;
extern constexpr int fall_gravity_on = 1;
extern constexpr float sprite_fade_rate = 0.1f;
extern constexpr int texture_sizes[10] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};

// Derived values, in their order, each from the block alone.
extern constexpr float spray_width = 2.0f * spray_spread;
// With the block's values: missile_turn = 200 * 5 * 0.02 = 20, spray_aim_radius_sq = (0.01 *
// 400)^2 * 5 = 80, and turn_step = 50 * 0.02 = 1.
extern constexpr float missile_turn = missile_speed * 5.0f * turn_per_tick;
extern constexpr float spray_aim_radius_sq = spray_spread * bolt_speed * spray_spread * bolt_speed * 5.0f;
extern constexpr float turn_step = ship_speed * turn_per_tick;

void ComputeTurningRadius()
{
    // a is one tick of straight flight and b the same tick with one turn_step of sideways
    // steering; the angle between them is the heading change per tick. Here angle = acos(50 /
    // sqrt(2501)), about 0.02 rad, so turning_radius comes to about 50 / 0.02 = 2500.
    const float ax = 1.0f * ship_speed, ay = 0.0f, az = 0.0f;
    const float bx = ax, by = ay + 1.0f * turn_step, bz = az;
    const float len_a = std::sqrt(ax * ax + ay * ay + az * az);
    const float len_b = std::sqrt(bx * bx + by * by + bz * bz);
    const float c = (ax * bx + ay * by + az * bz) / (len_b * len_a);
    const float angle = std::acos(c);
    // If rounding makes c reach 1, the angle is 0 and turning_radius keeps its previous value,
    // which starts at 1.
    if (angle > 0.0f)
        turning_radius = ship_speed / angle;
}

int NextPowerOfTwo(int size)
{
    // The loop starts at index 1, so results run from 2 to 512. Size 100 gives 128, size 128 gives
    // 256, size 0 gives 2, and 512 or more gives 512.
    for (int i = 1; i < 10; ++i)
        if (size < texture_sizes[i])
            return texture_sizes[i];
    return texture_sizes[9];
}

static const float two_pi = 6.2831855f;

float AngleDistance(float a, float b)
{
    const float lo = MinFloat(a, b);
    const float hi = MaxFloat(a, b);
    // Takes the shorter of the direct gap and the gap across the wrap: 0.1 and 6.2 give min(6.1,
    // 0.1 + 6.2832 - 6.2), about 0.183.
    return MinFloat(hi - lo, lo + two_pi - hi);
}

int TurnDirection(float a, float b)
{
    if (a == b)
        return 0;
    float up, down;
    // up is the increasing-angle way from a to b and down the decreasing way, each wrapping as
    // needed; ties go to -1. For a = 6.0 and b = 0.5, up is about 0.783 and down is 5.5, so the
    // result is +1.
    if (a > b) {
        up = b + two_pi - a;
        down = a - b;
    } else {
        up = b - a;
        down = a + two_pi - b;
    }
    return up < down ? 1 : -1;
}
