// The tuning block of the space combat: every speed, time, damage and
// effect number of the match, the values derived from them once at start,
// and the few helpers that work on them.
#pragma once

// Times are milliseconds, motion is world units per 40 ms tick, angles are
// radians.
extern const int marker_short_ms;
extern const int marker_long_ms;
extern const float bolt_speed;
extern const int bolt_flight_ms;
extern const int bolt_fade_ms;
extern const float bolt_damage;
extern const float bolt_size;
extern const float spray_spread;
extern const float turn_per_tick;
extern const int missile_arming_ms;
extern const int missile_flight_ms;
extern const float missile_damage;
extern const float missile_speed;
extern const float torpedo_speed;
extern const int torpedo_flight_ms;
extern const float torpedo_damage;
extern const int trail_interval_ms;
extern const float ai_steer_rate;
extern const float flame_flicker_rate;
extern const int gun_refire_ms;
extern const int spray_pause_ms;
extern const int spray_refire_ms;
extern const int spray_burst_shots;
extern const int launcher_reload_ms;
extern const int missile_refire_ms;
extern const int torpedo_refire_ms;
extern const int ai_dodge_ms;
extern const int respawn_delay_ms;
extern const int base_health;
extern const int bonus_health_range;
extern const int ai_retarget_ms;
extern const float gun_aim_radius_sq;
extern const float torpedo_aim_radius_sq;
extern const float tick_ms;
extern const int crosshair_frame_ms;
extern const int crosshair_pause_ms;
extern const float ship_speed;
// The one value of the block written at run time, by ComputeTurningRadius.
extern float turning_radius;
extern const float fall_gravity;
extern const float asteroid_drift_speed;
extern const float asteroid_spin_min;
extern const float asteroid_spin_range;
extern const float fall_fade_start;
extern const float fall_fade_length;
extern const float fall_speed_min;
extern const float fall_speed_range;
extern const int fall_burst_range;
extern const int smoke_frame_ms;
extern const int wave_frame_ms;
extern const int debris_frame_ms;
extern const int max_shot_sounds;
extern const float fall_trail_spacing;
extern const float debris_spread;
extern const int billboard_frame_ms;
extern const int fall_gravity_on;
extern const float sprite_fade_rate;
extern const int texture_sizes[10];

// Derived from the block before anything else runs (origin_vector, the
// first of them, lives with the scene node in engine/scene_node.h).
extern const float spray_width;
extern const float missile_turn;
extern const float spray_aim_radius_sq;
extern const float turn_step;

// Sets turning_radius from one tick of straight and of fully steered flight.
void ComputeTurningRadius();
// Smallest of 2, 4 ... 512 strictly greater than size; 512 when none is.
int NextPowerOfTwo(int size);
// Shorter angular distance between two angles in [0, 2 pi).
float AngleDistance(float a, float b);
// +1 when turning up from a to b is strictly shorter, -1 otherwise, 0 when equal.
int TurnDirection(float a, float b);
